// xImage: ownership, the library's lifetime, construction and accessors.
#include "Image/ximage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Image/BitmapPtr.h"
#include "Image/DataFile.h"

namespace {

// The library is set up once per process, when the first picture is made, and
// shut down at exit: jobs on other threads may make and drop pictures at any
// time, and must never find it shut down under them.
class ImageLibrary {
public:
    ImageLibrary() { FreeImage_Initialise(FALSE); }
    ~ImageLibrary() { FreeImage_DeInitialise(); }
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;
};

// The static is built by the first call, even when several threads arrive together; later calls
// find it ready.
void StartImageLibrary() { static const ImageLibrary library; }

} // namespace

// The other constructors delegate here, so the library is running before any of them touches a
// bitmap.
xImage::xImage() { StartImageLibrary(); }

namespace {

// Whether a raw raster can be copied without reading past its buffer:
// a depth the filter handles, no empty dimension, and buffer rows at least as
// long as the packed pixel row the library copies from each of them.
bool IsWholeRaster(unsigned int bytesPerLine, unsigned int width, unsigned int height,
                   unsigned int bpp)
{
    if (bpp != 1 && bpp != 8 && bpp != 24) {
        return false;
    }
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        bytesPerLine > INT32_MAX) {
        return false;
    }
    // The bits of a row are rounded up to whole bytes, in 64 bits so that a large width cannot
    // wrap: 10 pixels take (10 + 7) / 8 = 2 bytes at 1 bit and 30 at 24.
    const uint64_t packedRow = (uint64_t {width} * bpp + 7) / 8;
    return bytesPerLine >= packedRow;
}

// The library reads a data file through these, at a position of its own.
struct FileReader {
    const DataFile* file;
    long position;
};

// Works like fread: the result counts whole items and a partial one at the end is left unread.
// With 10 bytes left, size 4 and count 5, it reads 2 items and moves the position by 8. The
// position stays put when the read fails.
unsigned DLL_CALLCONV ReadItems(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* reader = static_cast<FileReader*>(handle);
    if (size == 0 || reader->position < 0 || reader->position >= reader->file->Size())
        return 0;
    const uint64_t left = static_cast<uint64_t>(reader->file->Size() - reader->position);
    const unsigned items = static_cast<unsigned>(std::min<uint64_t>(count, left / size));
    if (items == 0 || !reader->file->ReadAt(reader->position, buffer, size_t {items} * size))
        return 0;
    reader->position += static_cast<long>(items) * size;
    return items;
}

// The library's I/O table has a write entry, but loading needs none: this one reports nothing
// written.
unsigned DLL_CALLCONV WriteNothing(void*, unsigned, unsigned, fi_handle) { return 0; }

// An origin other than current or end counts from the start. A target before the start is refused
// and the position kept; one past the end is accepted, and ReadItems then returns 0 there.
int DLL_CALLCONV SeekTo(fi_handle handle, long offset, int origin)
{
    auto* reader = static_cast<FileReader*>(handle);
    long base = 0;
    if (origin == SEEK_CUR)
        base = reader->position;
    else if (origin == SEEK_END)
        base = static_cast<long>(reader->file->Size());
    if (base + offset < 0)
        return -1;
    reader->position = base + offset;
    return 0;
}

long DLL_CALLCONV TellPosition(fi_handle handle)
{
    return static_cast<FileReader*>(handle)->position;
}

FIBITMAP* LoadFromFile(const DataFile& file, FREE_IMAGE_FORMAT format, int flags)
{
    if (!file.IsOpen())
        return nullptr;
    FreeImageIO io {ReadItems, WriteNothing, SeekTo, TellPosition};
    // The position lives on this stack frame, so each load starts at byte 0 and loads of the same
    // DataFile do not disturb each other's place.
    FileReader reader {&file, 0};
    return FreeImage_LoadFromHandle(format, &io, &reader, flags);
}

} // namespace

xImage::xImage(unsigned char* bits, unsigned int bytesPerLine, unsigned int width,
               unsigned int height, unsigned int bpp)
    : xImage()
{
    // A constructor has no result to return: callers learn of a refused raster through IsEmpty.
    if (bits == nullptr || !IsWholeRaster(bytesPerLine, width, height, bpp)) {
        return;
    }
    // The library copies the rows, so the caller keeps its buffer. The closing FALSE says the
    // buffer is not top-down, which makes its row 0 scanline 0.
    bitmap = FreeImage_ConvertFromRawBits(bits, static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(bytesPerLine), bpp, 0xFF0000, 0x00FF00,
                                          0x0000FF, FALSE);
}

xImage::~xImage()
{
    // This body runs before the members are destroyed, so the bitmap goes before the pixel memory
    // it may be a header over.
    if (bitmap != nullptr) {
        FreeImage_Unload(bitmap);
    }
}

xImage::xImage(xImage&& other) noexcept : xImage()
{
    // This object is still empty here, so the swaps leave other empty but usable.
    std::swap(bitmap, other.bitmap);
    std::swap(pixels, other.pixels);
    std::swap(rasterOrder, other.rasterOrder);
}

xImage& xImage::operator=(xImage&& other) noexcept
{
    if (this != &other) {
        if (bitmap != nullptr) {
            FreeImage_Unload(bitmap);
        }
        // The old bitmap is already unloaded, so the assignment to pixels below may free the
        // memory it lay over.
        bitmap = std::exchange(other.bitmap, nullptr);
        pixels = std::move(other.pixels);
        rasterOrder = std::exchange(other.rasterOrder, false);
    }
    return *this;
}

// Takes ownership of fresh. It must not be a header over this picture's own pixels, since they are
// freed here.
bool xImage::Replace(FIBITMAP* fresh)
{
    if (fresh == nullptr) {
        return false;
    }
    if (bitmap != nullptr) {
        FreeImage_Unload(bitmap);
    }
    // The memory under the old bitmap goes after it.
    pixels.reset();
    bitmap = fresh;
    // Only 24-bit pixels have a byte order, so the mark ends when the new bitmap has another
    // depth.
    rasterOrder = rasterOrder && FreeImage_GetBPP(fresh) == 24;
    return true;
}

bool xImage::Create(unsigned int width, unsigned int height, unsigned int bpp)
{
    if (width > INT32_MAX || height > INT32_MAX || bpp > INT32_MAX) {
        return false;
    }
    rasterOrder = false;
    return Replace(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                      static_cast<int>(bpp), 0, 0, 0));
}

bool xImage::CreateForOverwrite(unsigned int width, unsigned int height, unsigned int bpp)
{
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        (bpp != 1 && bpp != 8 && bpp != 24)) {
        return false;
    }
    // Rows as the library lays them out: whole 32-bit words.
    const size_t rowBytes = (size_t {width} * bpp + 7) / 8;
    // For 10 pixels at 24 bits, rowBytes is 30 and pitch is (240 + 31) / 32 * 4 = 32, which leaves
    // 2 filler bytes a row.
    const size_t pitch = (size_t {width} * bpp + 31) / 32 * 4;
    if (pitch > INT32_MAX) {
        return false;
    }
    rasterOrder = false;
    auto memory = std::make_unique_for_overwrite<unsigned char[]>(pitch * height);
    // The first FALSE makes the library lay a header over memory instead of copying it; unloading
    // that header does not free the pixels.
    FIBITMAP* header = FreeImage_ConvertFromRawBitsEx(
        FALSE, memory.get(), FIT_BITMAP, static_cast<int>(width), static_cast<int>(height),
        static_cast<int>(pitch), bpp, 0, 0, 0, FALSE);
    if (!Replace(header)) {
        return false;
    }
    if (rowBytes < pitch) {
        for (size_t y = 0; y < height; ++y) {
            std::memset(memory.get() + y * pitch + rowBytes, 0, pitch - rowBytes);
        }
    }
    // This has to follow Replace, which resets pixels: stored earlier, the new memory would be
    // freed under its own header. The move keeps the address the header points to.
    pixels = std::move(memory);
    return true;
}

bool xImage::Load(char const* path, FREE_IMAGE_FORMAT format, int flags)
{
    if (path == nullptr) {
        return false;
    }
    return Load(DataFile(path), format, flags);
}

bool xImage::Load(const DataFile& file, FREE_IMAGE_FORMAT format, int flags)
{
    rasterOrder = false;
    // The header-only flag is masked out because a picture kept here must have pixels.
    return Replace(LoadFromFile(file, format, flags & ~FIF_LOAD_NOPIXELS));
}

std::optional<xImage::FileHeader> xImage::ReadHeader(const DataFile& file, FREE_IMAGE_FORMAT format)
{
    BitmapPtr header(LoadFromFile(file, format, FIF_LOAD_NOPIXELS));
    if (!header) {
        return std::nullopt;
    }
    return FileHeader {FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()),
                       FreeImage_GetBPP(header.get())};
}

unsigned char* xImage::GetBits() { return bitmap != nullptr ? FreeImage_GetBits(bitmap) : nullptr; }

const unsigned char* xImage::GetBits() const
{
    return bitmap != nullptr ? FreeImage_GetBits(bitmap) : nullptr;
}

unsigned int xImage::GetWidth() const { return bitmap != nullptr ? FreeImage_GetWidth(bitmap) : 0; }

unsigned int xImage::GetHeight() const
{
    return bitmap != nullptr ? FreeImage_GetHeight(bitmap) : 0;
}

unsigned int xImage::GetPitch() const { return bitmap != nullptr ? FreeImage_GetPitch(bitmap) : 0; }

unsigned int xImage::GetBpp() const { return bitmap != nullptr ? FreeImage_GetBPP(bitmap) : 0; }

unsigned char* xImage::GetScanLine(int scanline)
{
    return const_cast<unsigned char*>(std::as_const(*this).GetScanLine(scanline));
}

const unsigned char* xImage::GetScanLine(int scanline) const
{
    // The sign is tested before the cast, which would turn a negative index into a large unsigned
    // one.
    if (bitmap == nullptr || scanline < 0 ||
        static_cast<unsigned int>(scanline) >= FreeImage_GetHeight(bitmap)) {
        return nullptr;
    }
    return FreeImage_GetScanLine(bitmap, scanline);
}

// Counts row filler too: 5 rows of 10 pixels at 24 bits give 32 * 5 = 160 bytes, not 150.
unsigned int xImage::GetDataSize() const { return GetPitch() * GetHeight(); }

FREE_IMAGE_COLOR_TYPE xImage::GetColorType() const
{
    // An empty picture reads as min-is-black, so MaskBlack gives 0 for it.
    return bitmap != nullptr ? FreeImage_GetColorType(bitmap) : FIC_MINISBLACK;
}

bool xImage::IsEmpty() const { return bitmap == nullptr; }

// On an empty picture or one of another depth this clears the mark.
void xImage::MarkRasterOrder() { rasterOrder = GetBpp() == 24; }

bool xImage::InRasterOrder() const { return rasterOrder; }

bool xImage::ToLibraryOrder()
{
    if (!rasterOrder) {
        return true;
    }
    // ConvertRgbAndBgr swaps bytes without looking at the mark, so it is cleared here; a second
    // call then returns early instead of swapping the colours back.
    rasterOrder = false;
    return ConvertRgbAndBgr();
}
