// xImage colour work: byte order, ICC conversion, grey and inversion, and the
// split of a page into black and yellow, magenta, cyan ink planes.
#include "Image/BitmapPtr.h"
#include "Image/DataFile.h"
#include "Image/IccIdentity.h"
#include "Image/IccTransforms.h"
#include "Image/InkRows.h"
#include "Image/MaskPalette.h"
#include "Image/ximage.h"
#include "Log/log4z.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The 8-bit pixels of one byte of a 1-bit row, leftmost pixel first: 255 for
// a set bit, 0 for a clear one, as the image library expands them.
struct BitExpansion {
    unsigned char pixels[256][8];
    constexpr BitExpansion() : pixels {}
    {
        for (int byte = 0; byte < 256; ++byte) {
            for (int bit = 0; bit < 8; ++bit)
                pixels[byte][bit] = (byte & (0x80 >> bit)) != 0 ? 255 : 0;
        }
    }
};
constexpr BitExpansion kBitExpansion;

// A 1-bit picture at 8 bits per pixel as the library's conversion makes it
// (palette and metadata alike), with the rows expanded a byte at a time
// instead of a pixel at a time.
FIBITMAP* OneBitToGrey(FIBITMAP* source)
{
    const unsigned width = FreeImage_GetWidth(source);
    const unsigned height = FreeImage_GetHeight(source);
    FIBITMAP* grey = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8);
    if (grey == nullptr)
        return nullptr;
    FreeImage_CloneMetadata(grey, source);
    RGBQUAD* palette = FreeImage_GetPalette(grey);
    switch (FreeImage_GetColorType(source)) {
    case FIC_PALETTE:
        palette[0] = FreeImage_GetPalette(source)[0];
        palette[255] = FreeImage_GetPalette(source)[1];
        break;
    case FIC_MINISWHITE:
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<BYTE>(255 - i);
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = level;
        }
        break;
    default: break;
    }
    const unsigned wholeBytes = width / 8;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* bits = FreeImage_GetScanLine(source, static_cast<int>(y));
        unsigned char* row = FreeImage_GetScanLine(grey, static_cast<int>(y));
        for (unsigned i = 0; i < wholeBytes; ++i)
            std::memcpy(row + i * 8, kBitExpansion.pixels[bits[i]], 8);
        if (width % 8 != 0)
            std::memcpy(row + wholeBytes * 8, kBitExpansion.pixels[bits[wholeBytes]], width % 8);
    }
    return grey;
}

// One row of the black pass, for a page of Bytes bytes per pixel: a pure black
// pixel that the mask admits (or every one without a mask) goes to the plane
// as 255 and turns white in the page. Each pixel is tested once, its bytes
// written directly.
template <unsigned int Bytes>
void MoveBlackRow(unsigned char* page, unsigned char* plane, const unsigned char* allowed,
                  unsigned char admit, unsigned int width)
{
    for (unsigned int x = 0; x < width; ++x, page += Bytes) {
        unsigned char any = page[0];
        for (unsigned int b = 1; b < Bytes; ++b) {
            any |= page[b];
        }
        if (any != 0 || (allowed != nullptr && allowed[x] != admit)) {
            continue;
        }
        plane[x] = 255;
        for (unsigned int b = 0; b < Bytes; ++b) {
            page[b] = 0xFF;
        }
    }
}

// The rows of one ink plane that is made inside a 24-bit page's own memory
// while a sweep still reads the page from the top: third t of the page,
// whose row r may only be written once the sweep has read past it.
class PlaneRows {
public:
    PlaneRows(unsigned char* plane, size_t third, size_t width, size_t height)
        : m_plane(plane), m_third(third), m_width(width), m_height(height), m_slots(SlotsNeeded()),
          m_ring(std::make_unique_for_overwrite<unsigned char[]>(m_slots * width))
    {
    }

    // Where the sweep's next row of this plane goes.
    unsigned char* Next() { return Slot(m_made++); }

    // Moves the waiting rows whose place lies within the first rowsRead page
    // rows (3 * width bytes each) to the plane.
    void PlaceRead(size_t rowsRead)
    {
        for (; m_placed < m_made && Fits(m_placed, rowsRead); ++m_placed) {
            std::memcpy(m_plane + m_placed * m_width, Slot(m_placed), m_width);
        }
    }

private:
    bool Fits(size_t row, size_t rowsRead) const
    {
        return m_third * m_height + row + 1 <= 3 * rowsRead;
    }
    unsigned char* Slot(size_t row) { return m_ring.get() + row % m_slots * m_width; }

    // The most rows that wait at once: after row y is made, before those
    // that fit are placed.
    size_t SlotsNeeded() const
    {
        size_t most = 1;
        size_t placed = 0;
        for (size_t made = 1; made <= m_height; ++made) {
            most = std::max(most, made - placed);
            while (placed < made && Fits(placed, made)) {
                ++placed;
            }
        }
        return most;
    }

    unsigned char* m_plane;
    size_t m_third;
    size_t m_width;
    size_t m_height;
    size_t m_placed = 0;
    size_t m_made = 0;
    size_t m_slots;
    std::unique_ptr<unsigned char[]> m_ring;
};

// Printer profiles with large tables stay well below this.
constexpr std::size_t kMaxProfileBytes = 16 * 1024 * 1024;

// A profile file of the data folder, read whole (DataFile: never a FIFO or a
// device); null after logging why not.
ProfilePtr OpenProfile(char const* path)
{
    const DataFile file(path);
    std::vector<unsigned char> bytes;
    if (!file.ReadAll(bytes, kMaxProfileBytes)) {
        LOGFMTD("Profile %s: %s", path,
                file.IsOpen() ? "larger than a profile or not read whole" : file.Refusal().c_str());
        LOGFMTE("OpenProfileFromFile %s failed", path);
        return nullptr;
    }
    ProfilePtr profile(
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!profile) {
        LOGFMTE("OpenProfileFromFile %s failed", path);
    }
    return profile;
}

// The 8-bit perceptual transform between two profile files for pixels of the
// given format on both sides, and whether it keeps every colour, kept for the
// job's later pages; a null transform after logging why it could not be made.
IccTransforms::Found CreateTransform(char const* inputProfile, char const* outputProfile,
                                     cmsUInt32Number format)
{
    ProfilePtr input = OpenProfile(inputProfile);
    if (!input) {
        return {};
    }
    ProfilePtr output = OpenProfile(outputProfile);
    if (!output) {
        return {};
    }
    // The same conversion for either order of the three bytes: only the
    // library's packing of the pixels differs.
    IccTransforms::TransformPtr transform(
        cmsCreateTransform(input.get(), format, output.get(), format, INTENT_PERCEPTUAL, 0));
    if (!transform) {
        LOGFMTE("cmsCreateTransform failed");
        return {};
    }
    const bool identity = IsIdentityTransform(input.get(), output.get(), transform.get());
    if (identity)
        LOGFMTD("%s and %s describe the same colours: pages keep theirs", inputProfile,
                outputProfile);
    return IccTransforms::OfJob().Keep(inputProfile, outputProfile, format, std::move(transform),
                                       identity);
}

// 8-bit picture headers over the three thirds of a 24-bit page's memory, in
// which the planes are made in place: the page is only changed once nothing
// can fail any more.
bool ViewThirds(unsigned char* bits, unsigned int width, unsigned int height, BitmapPtr views[3])
{
    const size_t n = size_t {width} * height;
    for (size_t third = 0; third < 3; ++third) {
        views[third].reset(FreeImage_ConvertFromRawBitsEx(FALSE, bits + third * n, FIT_BITMAP,
                                                          width, height, width, 8, 0, 0, 0, FALSE));
        if (!views[third]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool xImage::ConvertRgbAndBgr()
{
    if (IsEmpty() || GetBpp() != 24) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    LOGFMTD("ConvertRgbAndBgr height: %d, width: %d", height, width);
    for (unsigned int y = 0; y < height; ++y) {
        SwapRedBlueRow(GetScanLine(static_cast<int>(y)), width);
    }
    return true;
}

bool xImage::ColorTransform(char const* inputProfile, char const* outputProfile)
{
    if (IsEmpty() || inputProfile == nullptr || outputProfile == nullptr || GetBpp() != 24) {
        return false;
    }
    // The transform depends only on the two profiles and the pixels' byte
    // order: it is made once for the job and reused by every later page. A
    // page in raster order is converted as it stands, not turned around first.
    const cmsUInt32Number format = rasterOrder ? TYPE_RGB_8 : TYPE_BGR_8;
    IccTransforms::Found kept = IccTransforms::OfJob().Find(inputProfile, outputProfile, format);
    if (kept.transform == nullptr) {
        kept = CreateTransform(inputProfile, outputProfile, format);
        if (kept.transform == nullptr) {
            return false;
        }
    }
    // The profiles describe the same colours: the page already is what the
    // transform would make of it.
    if (kept.identity) {
        return true;
    }
    // One call converts the whole page in place, without a work buffer: every
    // pixel is read before its own bytes are written, so the result is the
    // same as converting row by row into a copy.
    const cmsUInt32Number pitch = GetPitch();
    const cmsUInt32Number height = GetHeight();
    cmsDoTransformLineStride(kept.transform, GetBits(), GetBits(), GetWidth(), height, pitch, pitch,
                             pitch * height, pitch * height);
    return true;
}

bool xImage::ToGray()
{
    // The library takes its grey from B, G, R.
    if (IsEmpty() || !ToLibraryOrder()) {
        return false;
    }
    if (GetBpp() == 1 && FreeImage_GetImageType(bitmap) == FIT_BITMAP) {
        return Replace(OneBitToGrey(bitmap));
    }
    return Replace(FreeImage_ConvertTo8Bits(bitmap));
}

bool xImage::Invert()
{
    if (IsEmpty()) {
        return false;
    }
    return FreeImage_Invert(bitmap) == TRUE;
}

bool xImage::ExtractBlack(const xImage* mask, xImage* black)
{
    if (black == nullptr || IsEmpty()) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    if (mask != nullptr && (mask->IsEmpty() || mask->GetBpp() != 8 || mask->GetWidth() != width ||
                            mask->GetHeight() != height)) {
        return false;
    }
    const unsigned int bytes = GetBpp() / 8;
    if (bytes == 0 || black == this || black == mask) {
        return false;
    }
    if (!black->Create(width, height, 8)) {
        return false;
    }
    // A mask admits black where it is black.
    const unsigned char admit = mask != nullptr ? MaskBlack(*mask) : 0;

    for (unsigned int y = 0; y < height; ++y) {
        unsigned char* page = GetScanLine(static_cast<int>(y));
        unsigned char* plane = black->GetScanLine(static_cast<int>(y));
        const unsigned char* allowed =
            mask != nullptr ? mask->GetScanLine(static_cast<int>(y)) : nullptr;
        switch (bytes) {
        case 1: MoveBlackRow<1>(page, plane, allowed, admit, width); break;
        case 2: MoveBlackRow<2>(page, plane, allowed, admit, width); break;
        case 3: MoveBlackRow<3>(page, plane, allowed, admit, width); break;
        default: MoveBlackRow<4>(page, plane, allowed, admit, width); break;
        }
    }
    return true;
}

bool xImage::ExtractYMC(xImage* yellow, xImage* magenta, xImage* cyan) const
{
    if (IsEmpty() || yellow == nullptr || magenta == nullptr || cyan == nullptr || GetBpp() != 24) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    if (!yellow->Create(width, height, 8) || !magenta->Create(width, height, 8) ||
        !cyan->Create(width, height, 8)) {
        return false;
    }
    // Each ink is the complement of the light its colour absorbs:
    // yellow of blue, magenta of green, cyan of red.
    const unsigned int blueAt = rasterOrder ? 2 : 0;
    const unsigned int redAt = 2 - blueAt;
    for (unsigned int y = 0; y < height; ++y) {
        const unsigned char* page = GetScanLine(static_cast<int>(y));
        unsigned char* y8 = yellow->GetScanLine(static_cast<int>(y));
        unsigned char* m8 = magenta->GetScanLine(static_cast<int>(y));
        unsigned char* c8 = cyan->GetScanLine(static_cast<int>(y));
        for (unsigned int x = 0; x < width; ++x, page += 3) {
            y8[x] = 255 - page[blueAt];
            m8[x] = 255 - page[1];
            c8[x] = 255 - page[redAt];
        }
    }
    return true;
}

bool xImage::SplitYMCInPlace(xImage* yellow, xImage* magenta, xImage* cyan)
{
    if (IsEmpty() || yellow == nullptr || magenta == nullptr || cyan == nullptr || GetBpp() != 24) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    if (width % 4 != 0 || GetPitch() != 3 * width) {
        return false;
    }
    const size_t n = size_t {width} * height;
    unsigned char* bits = GetBits();
    // Headers over the page's memory first: the page is only changed once
    // nothing can fail any more. Cyan, yellow and magenta take its thirds.
    BitmapPtr views[3];
    if (!ViewThirds(bits, width, height, views)) {
        return false;
    }
    // Pixel i is scanline i / width, column i % width in the page and in
    // every plane, none of them having row filler. First yellow is set aside
    // while the magenta and cyan inks are packed to the front, two bytes a
    // pixel: no write reaches a byte still to be read.
    const auto yellowInk = std::make_unique_for_overwrite<unsigned char[]>(n);
    const size_t blueAt = rasterOrder ? 2 : 0;
    const size_t redAt = 2 - blueAt;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* pixel = bits + 3 * i;
        const unsigned char blue = pixel[blueAt];
        const unsigned char magentaInk = 255 - pixel[1];
        const unsigned char cyanInk = 255 - pixel[redAt];
        yellowInk[i] = 255 - blue;
        bits[2 * i] = magentaInk;
        bits[2 * i + 1] = cyanInk;
    }
    // Then magenta into the last third and cyan into the first, each pair
    // read before either place is written.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char magentaInk = bits[2 * i];
        const unsigned char cyanInk = bits[2 * i + 1];
        bits[2 * n + i] = magentaInk;
        bits[i] = cyanInk;
    }
    std::memcpy(bits + n, yellowInk.get(), n);
    cyan->Replace(views[0].release());
    yellow->Replace(views[1].release());
    magenta->Replace(views[2].release());
    return true;
}

bool xImage::SeparateInksInPlace(const MaskRows& allowedRow, unsigned char admit, xImage* black,
                                 xImage* yellow, xImage* magenta, xImage* cyan)
{
    if (IsEmpty() || black == nullptr || yellow == nullptr || magenta == nullptr ||
        cyan == nullptr || GetBpp() != 24 || black == this) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    if (width % 4 != 0 || GetPitch() != 3 * width) {
        return false;
    }
    const size_t n = size_t {width} * height;
    unsigned char* bits = GetBits();
    BitmapPtr views[3];
    if (!ViewThirds(bits, width, height, views)) {
        return false;
    }
    if (!black->CreateForOverwrite(width, height, 8)) {
        return false;
    }
    // Cyan, yellow and magenta take the page's thirds, as in SplitYMCInPlace.
    // The sweep reads row y of the page from 3 * y * width on; a plane row
    // goes to its place as soon as every byte there has been read, and waits
    // in a ring of rows until then.
    PlaneRows planes[3] = {
        {bits, 0, width, height}, {bits + n, 1, width, height}, {bits + 2 * n, 2, width, height}};
    for (unsigned int y = 0; y < height; ++y) {
        const unsigned char* allowed = allowedRow ? allowedRow(y) : nullptr;
        SeparateInkRow(bits + 3 * size_t {y} * width, width, rasterOrder, allowed, admit,
                       black->GetScanLine(static_cast<int>(y)), planes[1].Next(), planes[2].Next(),
                       planes[0].Next());
        for (PlaneRows& plane : planes) {
            plane.PlaceRead(size_t {y} + 1);
        }
    }
    for (PlaneRows& plane : planes) {
        plane.PlaceRead(3 * size_t {height});
    }
    cyan->Replace(views[0].release());
    yellow->Replace(views[1].release());
    magenta->Replace(views[2].release());
    return true;
}
