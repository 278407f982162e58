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
        !HasPackedRows(*this) || radius < 0) {
        return false;
    }
    // Every black mask pixel paints its diamond: together they cover exactly
    // the pixels within the radius of a black one.
    const unsigned char black = MaskBlack(*mask);
    const unsigned int width = GetWidth();
    const std::vector<uint32_t> reach =
        DistanceToSeeds(GetWidth(), GetHeight(), radius, [&](unsigned int y, unsigned char* seeds) {
            const unsigned char* row = mask->GetScanLine(static_cast<int>(y));
            for (unsigned int x = 0; x < width; ++x)
                seeds[x] = row[x] == black;
        });
    PaintWithin(reach, radius, value);
    return true;
}

bool xImage::EnlargeWhite(int radius, unsigned char value)
{
    if (IsEmpty() || GetBpp() != 8 || !HasPackedRows(*this)) {
        return false;
    }
    // The border test reads the picture as it was: every distance is known
    // before a pixel is painted, so the margin does not feed on itself.
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    const unsigned char other = 255 - value;
    const unsigned char* bits = GetBits();
    const std::vector<uint32_t> reach =
        DistanceToSeeds(GetWidth(), GetHeight(), radius, [&](unsigned int y, unsigned char* seeds) {
            // NearPixel row by row: not the complement itself, and the
            // complement to the left, right, above or below. A neighbour
            // outside the picture is stood in for by the pixel itself, which
            // adds nothing to a pixel that is not the complement.
            const unsigned char* row = bits + size_t {y} * width;
            const unsigned char* above = y > 0 ? row - width : row;
            const unsigned char* below = y + 1 < height ? row + width : row;
            const auto near = [&](unsigned int x, unsigned char left, unsigned char right) {
                return static_cast<unsigned char>((row[x] != other) &
                                                  ((left == other) | (right == other) |
                                                   (above[x] == other) | (below[x] == other)));
            };
            seeds[0] = near(0, row[0], width > 1 ? row[1] : row[0]);
            for (unsigned int x = 1; x + 1 < width; ++x)
                seeds[x] = near(x, row[x - 1], row[x + 1]);
            if (width > 1)
                seeds[width - 1] = near(width - 1, row[width - 2], row[width - 1]);
        });
    PaintWithin(reach, radius, value);
    return true;
}

// Two sweeps, down-right then up-left, each taking the nearer of a pixel's
// own distance and its already swept neighbours' plus one, give the exact
// city-block distance on a grid without obstacles.
template <typename RowSeeds>
std::vector<uint32_t> xImage::DistanceToSeeds(unsigned int width, unsigned int height, int radius,
                                              RowSeeds rowSeeds)
{
    // Beyond the radius only "too far" matters.
    const uint32_t far = static_cast<uint32_t>(std::max(radius, 0)) + 1;
    std::vector<uint32_t> distance(size_t {width} * height, far);
    std::vector<unsigned char> seeds(width);
    for (unsigned int y = 0; y < height; ++y) {
        uint32_t* row = distance.data() + size_t {y} * width;
        rowSeeds(y, seeds.data());
        // From above first (across the row at once), then from the left.
        const uint32_t* above = y > 0 ? row - width : nullptr;
        for (unsigned int x = 0; x < width; ++x) {
            const uint32_t fromAbove = above != nullptr ? std::min(above[x] + 1, far) : far;
            row[x] = seeds[x] != 0 ? 0 : fromAbove;
        }
        for (unsigned int x = 1; x < width; ++x)
            row[x] = std::min(row[x], row[x - 1] + 1);
    }
    for (unsigned int y = height; y-- > 0;) {
        uint32_t* row = distance.data() + size_t {y} * width;
        if (y + 1 < height) {
            const uint32_t* below = row + width;
            for (unsigned int x = 0; x < width; ++x)
                row[x] = std::min(row[x], below[x] + 1);
        }
        for (unsigned int x = width - 1; x-- > 0;)
            row[x] = std::min(row[x], row[x + 1] + 1);
    }
    return distance;
}

void xImage::PaintWithin(const std::vector<uint32_t>& distance, int radius, unsigned char value)
{
    if (radius < 0)
        return;
    const unsigned int width = GetWidth();
    const unsigned int height = GetHeight();
    const size_t bytes = GetBpp() / 8;
    const uint32_t limit = static_cast<uint32_t>(radius);
    for (unsigned int y = 0; y < height; ++y) {
        const uint32_t* row = distance.data() + size_t {y} * width;
        unsigned char* pixels = GetScanLine(static_cast<int>(y));
        if (bytes == 1) {
            for (unsigned int x = 0; x < width; ++x)
                pixels[x] = row[x] <= limit ? value : pixels[x];
            continue;
        }
        unsigned int x = 0;
        while (x < width) {
            if (row[x] > limit) {
                ++x;
                continue;
            }
            const unsigned int first = x;
            while (x < width && row[x] <= limit)
                ++x;
            std::memset(pixels + first * bytes, value, (x - first) * bytes);
        }
    }
}
