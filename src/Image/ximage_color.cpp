// xImage colour work: byte order, ICC conversion, grey and inversion, and the
// split of a page into black and yellow, magenta, cyan ink planes.
#include "Image/BitmapPtr.h"
#include "Image/IccTransforms.h"
#include "Image/MaskPalette.h"
#include "Image/ximage.h"
#include "Log/log4z.h"

#include <lcms2.h>

#include <cstring>
#include <memory>
#include <utility>

namespace {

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

// The 8-bit B, G, R perceptual transform between two profile files, or null
// after logging why it could not be made.
IccTransforms::TransformPtr CreateTransform(char const* inputProfile, char const* outputProfile)
{
    ProfilePtr input(cmsOpenProfileFromFile(inputProfile, "r"));
    if (!input) {
        LOGFMTE("OpenProfileFromFile %s failed", inputProfile);
        return nullptr;
    }
    ProfilePtr output(cmsOpenProfileFromFile(outputProfile, "r"));
    if (!output) {
        LOGFMTE("OpenProfileFromFile %s failed", outputProfile);
        return nullptr;
    }
    // Both sides are 8-bit B, G, R, the library's own pixel order.
    IccTransforms::TransformPtr transform(cmsCreateTransform(input.get(), TYPE_BGR_8, output.get(),
                                                             TYPE_BGR_8, INTENT_PERCEPTUAL, 0));
    if (!transform) {
        LOGFMTE("cmsCreateTransform failed");
    }
    return transform;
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
        unsigned char* pixel = GetScanLine(static_cast<int>(y));
        for (unsigned int k = 0; k < width; ++k, pixel += 3) {
            std::swap(pixel[0], pixel[2]);
        }
    }
    return true;
}

bool xImage::ColorTransform(char const* inputProfile, char const* outputProfile)
{
    if (IsEmpty() || inputProfile == nullptr || outputProfile == nullptr || GetBpp() != 24) {
        return false;
    }
    // The transform depends only on the two profiles: it is made once for the
    // job and reused by every later page.
    cmsHTRANSFORM transform = IccTransforms::Find(inputProfile, outputProfile);
    if (transform == nullptr) {
        IccTransforms::TransformPtr made = CreateTransform(inputProfile, outputProfile);
        if (!made) {
            return false;
        }
        transform = IccTransforms::Keep(inputProfile, outputProfile, std::move(made));
    }
    // One call converts the whole page in place, without a work buffer: every
    // pixel is read before its own bytes are written, so the result is the
    // same as converting row by row into a copy.
    const cmsUInt32Number pitch = GetPitch();
    const cmsUInt32Number height = GetHeight();
    cmsDoTransformLineStride(transform, GetBits(), GetBits(), GetWidth(), height, pitch, pitch,
                             pitch * height, pitch * height);
    return true;
}

bool xImage::ToGray()
{
    if (IsEmpty()) {
        return false;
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
    // yellow of blue, magenta of green, cyan of red (B, G, R order).
    for (unsigned int y = 0; y < height; ++y) {
        const unsigned char* page = GetScanLine(static_cast<int>(y));
        unsigned char* y8 = yellow->GetScanLine(static_cast<int>(y));
        unsigned char* m8 = magenta->GetScanLine(static_cast<int>(y));
        unsigned char* c8 = cyan->GetScanLine(static_cast<int>(y));
        for (unsigned int x = 0; x < width; ++x, page += 3) {
            y8[x] = 255 - page[0];
            m8[x] = 255 - page[1];
            c8[x] = 255 - page[2];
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
    for (size_t third = 0; third < 3; ++third) {
        views[third].reset(FreeImage_ConvertFromRawBitsEx(FALSE, bits + third * n, FIT_BITMAP,
                                                          width, height, width, 8, 0, 0, 0, FALSE));
        if (!views[third]) {
            return false;
        }
    }
    // Pixel i is scanline i / width, column i % width in the page and in
    // every plane, none of them having row filler. First yellow is set aside
    // while the magenta and cyan inks are packed to the front, two bytes a
    // pixel: no write reaches a byte still to be read.
    const auto yellowInk = std::make_unique_for_overwrite<unsigned char[]>(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* pixel = bits + 3 * i;
        const unsigned char blue = pixel[0];
        const unsigned char magentaInk = 255 - pixel[1];
        const unsigned char cyanInk = 255 - pixel[2];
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
