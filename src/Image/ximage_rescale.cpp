// xImage height-only rescale of 24-bit and grey 8-bit pictures with the
// Lanczos3 or the box filter. The image library scales such a picture by
// columns alone as well, but reads it column by column with a weight lookup
// per sample; this pass reads it row by row with the library's weights and
// its arithmetic in the same order (a product, then a sum, in double, from the
// window's first row on), so the bytes are the same. Built without contracted
// multiply-adds for that reason.
#include "Image/ximage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kFilterPi = 3.1415926535897932384626433832795;
constexpr double kLanczosWidth = 3;

double Sinc(double value)
{
    if (value == 0)
        return 1;
    value *= kFilterPi;
    return std::sin(value) / value;
}

double Lanczos3(double value)
{
    value = std::fabs(value);
    return value < kLanczosWidth ? Sinc(value) * Sinc(value / kLanczosWidth) : 0;
}

constexpr double kBoxWidth = 0.5;

double Box(double value) { return std::fabs(value) <= kBoxWidth ? 1.0 : 0.0; }

// A filter as the library defines it: its half-width and its weight.
struct Filter {
    double width;
    double (*weight)(double);
};

// The source rows that make one destination row and their weights.
struct Window {
    unsigned int first;
    std::vector<double> weights;
};

// The windows of a line of sourceSize samples scaled to targetSize: centred
// on each target sample, the filter widened by the scale when shrinking,
// normalised to a sum of one, zero weights at the window's end dropped.
std::vector<Window> Windows(const Filter& filter, unsigned int targetSize, unsigned int sourceSize)
{
    const double scale = double(targetSize) / double(sourceSize);
    const double width = scale < 1.0 ? filter.width / scale : filter.width;
    const double filterScale = scale < 1.0 ? scale : 1.0;
    const double offset = 0.5 / scale;
    std::vector<Window> windows(targetSize);
    for (unsigned int u = 0; u < targetSize; ++u) {
        const double centre = (double)u / scale + offset;
        const int first = std::max(0, (int)(centre - width + 0.5));
        const int end = std::min((int)(centre + width + 0.5), int(sourceSize));
        std::vector<double>& weights = windows[u].weights;
        windows[u].first = static_cast<unsigned int>(first);
        double total = 0;
        for (int source = first; source < end; ++source) {
            const double weight =
                filterScale * filter.weight(filterScale * ((double)source + 0.5 - centre));
            weights.push_back(weight);
            total += weight;
        }
        if (total > 0 && total != 1) {
            for (double& weight : weights)
                weight /= total;
        }
        while (weights.size() > 1 && weights.back() == 0)
            weights.pop_back();
    }
    return windows;
}

} // namespace

bool xImage::ResamplesRows(unsigned int width, FREE_IMAGE_FILTER filter) const
{
    if ((filter != FILTER_LANCZOS3 && filter != FILTER_BOX) || width != GetWidth() ||
        FreeImage_GetImageType(bitmap) != FIT_BITMAP)
        return false;
    // A grey picture with the plain palette keeps it; the library turns
    // other palettes and transparent pictures into colour.
    return GetBpp() == 24 || (GetBpp() == 8 && FreeImage_GetColorType(bitmap) == FIC_MINISBLACK &&
                              !FreeImage_IsTransparent(bitmap));
}

bool xImage::ResampleRows(unsigned int height, FREE_IMAGE_FILTER filter)
{
    const unsigned int width = GetWidth();
    const unsigned int sourceHeight = GetHeight();
    const unsigned int bpp = GetBpp();
    const size_t rowBytes = size_t {width} * (bpp / 8);
    FIBITMAP* scaled = FreeImage_AllocateT(FIT_BITMAP, static_cast<int>(width),
                                           static_cast<int>(height), static_cast<int>(bpp));
    if (scaled == nullptr)
        return false;
    const Filter kind =
        filter == FILTER_BOX ? Filter {kBoxWidth, Box} : Filter {kLanczosWidth, Lanczos3};
    const std::vector<Window> windows = Windows(kind, height, sourceHeight);
    std::vector<double> sums(rowBytes);
    for (unsigned int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const Window& window = windows[y];
        for (size_t i = 0; i < window.weights.size(); ++i) {
            const double weight = window.weights[i];
            const unsigned char* row =
                FreeImage_GetScanLine(bitmap, static_cast<int>(window.first + i));
            for (size_t k = 0; k < rowBytes; ++k)
                sums[k] += weight * (double)row[k];
        }
        unsigned char* out = FreeImage_GetScanLine(scaled, static_cast<int>(y));
        for (size_t k = 0; k < rowBytes; ++k)
            out[k] = static_cast<unsigned char>(std::clamp((int)(sums[k] + 0.5), 0, 0xFF));
    }
    FreeImage_CloneMetadata(scaled, bitmap);
    return Replace(scaled);
}
