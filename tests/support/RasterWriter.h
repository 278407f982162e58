#pragma once
// Writes CUPS raster streams for tests with libcups itself.

#include <cups/raster.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvo::test {

struct RasterPage {
    unsigned width = 656;
    unsigned height = 1016;
    unsigned bitsPerPixel = 24; // 24 (RGB) or 8 (grey)
    unsigned resX = 300;
    unsigned resY = 300;
    // Fills one pixel: bytes points at bitsPerPixel / 8 bytes (R, G, B or grey).
    std::function<void(unsigned x, unsigned y, unsigned char* bytes)> fill;
    // Header fields a test may break on purpose; 0 means "derived".
    unsigned bytesPerLine = 0;
    int colorOrder = CUPS_ORDER_CHUNKED;
    // Write only this many bytes of pixel data (0 = the whole page).
    size_t truncateTo = 0;
};

// A white page, and pages with a colour everywhere or in a rectangle.
RasterPage whitePage(unsigned width = 656, unsigned height = 1016, unsigned res = 300);
RasterPage solidPage(unsigned char r, unsigned char g, unsigned char b, unsigned width = 656,
                     unsigned height = 1016, unsigned res = 300);

// Writes the pages as one raster stream to path; returns false on any error.
bool writeRaster(const std::string& path, const std::vector<RasterPage>& pages);

// The same pages as a PWG raster document (sRGB or sGray), as IPP clients send it.
bool writePwgRaster(const std::string& path, const std::vector<RasterPage>& pages);

// Header of the page as writeRaster puts it in the stream.
cups_page_header2_t rasterHeader(const RasterPage& page);

} // namespace kelvo::test
