// xImage masks and morphology: diamond neighbourhoods painted around mask
// pixels and around region borders.
#include "Image/ximage.h"
#include "Image/MaskPalette.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The neighbourhood code addresses pixel (x, y) at (y * width + x) * bytes,
// which holds only for rows without alignment filler.
bool HasPackedRows(const xImage& image)
{
    return image.GetPitch() == image.GetWidth() * (image.GetBpp() / 8);
}

} // namespace

bool xImage::SetNeighborEmpty(unsigned char* bits, int x, int y, int width, int height, int radius,
                              int bytesPerPixel, unsigned char value)
{
    if (bits == nullptr) {
        return false;
    }
    const int64_t firstRow = std::max<int64_t>(int64_t {y} - radius, 0);
    const int64_t endRow = std::min<int64_t>(int64_t {y} + radius + 1, height);
    for (int64_t row = firstRow; row < endRow; ++row) {
        const int64_t half = radius - std::abs(row - y);
        const int64_t firstColumn = std::max<int64_t>(x - half, 0);
        const int64_t endColumn = std::min<int64_t>(x + half + 1, width);
        if (firstColumn < endColumn && bytesPerPixel > 0) {
            std::memset(bits + (row * width + firstColumn) * bytesPerPixel, value,
                        (endColumn - firstColumn) * bytesPerPixel);
        }
    }
    return true;
}

bool xImage::NearPixel(unsigned char const* bits, int x, int y, int width, int height,
                       unsigned char value)
{
    if (bits == nullptr || x < 0 || y < 0 || x >= width || y >= height) {
        return false;
    }
    const unsigned char other = 255 - value;
    const int64_t at = int64_t {y} * width + x;
    if (bits[at] == other) {
        return false;
    }
    return (x > 0 && bits[at - 1] == other) || (x + 1 < width && bits[at + 1] == other) ||
           (y > 0 && bits[at - width] == other) || (y + 1 < height && bits[at + width] == other);
}

bool xImage::CombiMask(const xImage* mask, int radius, unsigned char value)
{
    if (mask == nullptr || IsEmpty() || GetBpp() < 8 || mask->IsEmpty() || mask->GetBpp() != 8 ||
        mask->GetWidth() != GetWidth() || mask->GetHeight() != GetHeight() ||
        !HasPackedRows(*this)) {
        return false;
    }
    const int bytes = static_cast<int>(GetBpp() / 8);
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    const unsigned char black = MaskBlack(*mask);
    unsigned char* bits = GetBits();

    for (int y = 0; y < height; ++y) {
        const unsigned char* row = mask->GetScanLine(y);
        const unsigned char* above = y > 0 ? mask->GetScanLine(y - 1) : nullptr;
        const unsigned char* below = y + 1 < height ? mask->GetScanLine(y + 1) : nullptr;
        for (int x = 0; x < width; ++x) {
            if (row[x] != black) {
                continue;
            }
            // Inside a black area only the pixel itself needs painting: any
            // pixel of its diamond is black too or lies nearer to a black
            // pixel on the area's border, whose diamond is painted in full.
            const bool inside = x > 0 && x + 1 < width && above && below && row[x - 1] == black &&
                                row[x + 1] == black && above[x] == black && below[x] == black;
            SetNeighborEmpty(bits, x, y, width, height, inside ? 0 : radius, bytes, value);
        }
    }
    return true;
}

bool xImage::EnlargeWhite(int radius, unsigned char value)
{
    if (IsEmpty() || GetBpp() != 8 || !HasPackedRows(*this)) {
        return false;
    }
    // The border test reads the picture as it was, so the margin does not
    // feed on itself.
    xImage before;
    if (!CopyTo(&before, true)) {
        return false;
    }
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    const unsigned char* original = before.GetBits();
    unsigned char* bits = GetBits();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (NearPixel(original, x, y, width, height, value)) {
                SetNeighborEmpty(bits, x, y, width, height, radius, 1, value);
            }
        }
    }
    return true;
}
