// xImage colour work: byte order, ICC conversion, grey and inversion, and the
// split of a page into black and yellow, magenta, cyan ink planes.
#include "Image/ximage.h"
#include "Log/log4z.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TransformPtr = std::unique_ptr<void, TransformDelete>;

}  // namespace

bool xImage::ConvertRgbAndBgr() {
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

bool xImage::ColorTransform(char const* inputProfile, char const* outputProfile) {
    if (IsEmpty() || inputProfile == nullptr || outputProfile == nullptr || GetBpp() != 24) {
        return false;
    }
    ProfilePtr input(cmsOpenProfileFromFile(inputProfile, "r"));
    if (!input) {
        LOGFMTE("OpenProfileFromFile %s failed", inputProfile);
        return false;
    }
    ProfilePtr output(cmsOpenProfileFromFile(outputProfile, "r"));
    if (!output) {
        LOGFMTE("OpenProfileFromFile %s failed", outputProfile);
        return false;
    }
    // Both sides are 8-bit B, G, R, the library's own pixel order.
    TransformPtr transform(cmsCreateTransform(input.get(), TYPE_BGR_8, output.get(), TYPE_BGR_8,
                                              INTENT_PERCEPTUAL, 0));
    input.reset();
    output.reset();
    if (!transform) {
        LOGFMTE("cmsCreateTransform failed");
        return false;
    }

    const size_t pitch = GetPitch();
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    // The page is replaced in one piece once every row is converted.
    std::vector<unsigned char> work(GetDataSize(), 0);
    for (unsigned int y = 0; y < height; ++y) {
        cmsDoTransform(transform.get(), GetScanLine(static_cast<int>(y)), work.data() + y * pitch,
                       width);
    }
    transform.reset();
    std::memcpy(GetBits(), work.data(), work.size());
    return true;
}

bool xImage::ToGray() {
    if (IsEmpty()) {
        return false;
    }
    return Replace(FreeImage_ConvertTo8Bits(bitmap));
}

bool xImage::Invert() {
    if (IsEmpty()) {
        return false;
    }
    return FreeImage_Invert(bitmap) == TRUE;
}

bool xImage::ExtractBlack(const xImage* mask, xImage* black) {
    if (black == nullptr || IsEmpty()) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    if (mask != nullptr && (mask->IsEmpty() || mask->GetBpp() != 8 ||
                            mask->GetWidth() != width || mask->GetHeight() != height)) {
        return false;
    }
    const unsigned int bytes = GetBpp() / 8;
    if (bytes == 0 || black == this || black == mask) {
        return false;
    }
    if (!black->Create(width, height, 8)) {
        return false;
    }
    // A mask admits black where it is black: 0 when min-is-black, 255 otherwise.
    const unsigned char admit =
        (mask != nullptr && mask->GetColorType() != FIC_MINISBLACK) ? 255 : 0;

    for (unsigned int y = 0; y < height; ++y) {
        unsigned char* page = GetScanLine(static_cast<int>(y));
        unsigned char* plane = black->GetScanLine(static_cast<int>(y));
        const unsigned char* allowed =
            mask != nullptr ? mask->GetScanLine(static_cast<int>(y)) : nullptr;
        for (unsigned int x = 0; x < width; ++x, page += bytes) {
            const bool pureBlack =
                std::all_of(page, page + bytes, [](unsigned char b) { return b == 0; });
            if (pureBlack && (allowed == nullptr || allowed[x] == admit)) {
                plane[x] = 255;
                std::memset(page, 0xFF, bytes);
            }
        }
    }
    return true;
}

bool xImage::ExtractYMC(xImage* yellow, xImage* magenta, xImage* cyan) const {
    if (IsEmpty() || yellow == nullptr || magenta == nullptr || cyan == nullptr ||
        GetBpp() != 24) {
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
