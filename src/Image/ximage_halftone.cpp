// xImage halftoning: the ordered line-screen dither, the library's dithers and
// thresholds.
#include "Image/BitmapPtr.h"
#include "Image/ScreenTables.h"
#include "Image/ximage.h"
#include "Log/log4z.h"

#include <algorithm>

namespace {

// Levels from here up never print a dot, whatever the screen says.
constexpr unsigned char kNoDotFrom = 245;

} // namespace

// Turns the picture into 8-bit dots of 0 or 255 by comparing each pixel with the screen cell it
// falls on. The mode is an index into kScreenTables.
bool xImage::OrderDitherByte(int mode)
{
    if (IsEmpty() || mode < 0 || mode >= static_cast<int>(kScreenTables.size())) {
        return false;
    }
    // An 8-bit picture is used as it is, its bytes read directly as grey levels.
    if (GetBpp() != 8 && !ToGray()) {
        return false;
    }
    const ScreenTable& screen = kScreenTables[mode];
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    BitmapPtr dithered(FreeImage_Allocate(width, height, 8, 0, 0, 0));
    if (!dithered) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char* grey = GetScanLine(y);
        unsigned char* out = FreeImage_GetScanLine(dithered.get(), y);
        // The remainders repeat the screen as a tile across the picture.
        const int row = y % screen.rows;
        for (int x = 0; x < width; ++x) {
            const double level = screen.Level(row, x % screen.columns);
            // Levels below the bias count as 0. With level 40, bias 8 and divisor 64 the threshold
            // is 0.5: grey 127 gives 0, grey 128 gives 255.
            const double threshold = std::max(level - screen.bias, 0.0) / screen.divisor;
            const unsigned char v = grey[x];
            out[x] = (v / 255.0 > threshold || v >= kNoDotFrom) ? 255 : 0;
        }
    }
    return Replace(dithered.release());
}

bool xImage::Dither(int method)
{
    if (IsEmpty()) {
        return false;
    }
    // The library takes its grey from B, G, R.
    if (!ToLibraryOrder()) {
        return false;
    }
    FIBITMAP* dithered = nullptr;
    switch (method) {
    case 0: dithered = FreeImage_Dither(bitmap, FID_FS); break;
    case 1: dithered = FreeImage_Dither(bitmap, FID_CLUSTER6x6); break;
    case 2: dithered = FreeImage_Threshold(bitmap, 128); break;
    default: return false;
    }
    if (dithered == nullptr) {
        return false;
    }
    // Logged before the handover, while the result is still held here.
    LOGFMTD("Size of image after dither: %d, width: %d, height: %d, pitch: %d",
            FreeImage_GetDIBSize(dithered), FreeImage_GetWidth(dithered),
            FreeImage_GetHeight(dithered), FreeImage_GetPitch(dithered));
    return Replace(dithered);
}

// Works in place and keeps 8 bits per pixel, unlike Thresdhold, whose library call yields a 1-bit
// picture.
bool xImage::Thresdhold8Bits(unsigned char threshold)
{
    if (IsEmpty()) {
        return false;
    }
    if (GetBpp() != 8 && !ToGray()) {
        return false;
    }
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    for (unsigned int y = 0; y < height; ++y) {
        unsigned char* row = GetScanLine(static_cast<int>(y));
        // The comparison is strict: with threshold 128, a value of 128 becomes 0 and 129 becomes
        // 255. A threshold of 255 blackens everything.
        std::transform(row, row + width, row, [threshold](unsigned char v) -> unsigned char {
            return v > threshold ? 255 : 0;
        });
    }
    return true;
}

bool xImage::Thresdhold(unsigned char threshold)
{
    if (IsEmpty() || !ToLibraryOrder()) {
        return false;
    }
    return Replace(FreeImage_Threshold(bitmap, threshold));
}
