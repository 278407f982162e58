#pragma once
// Writes CUPS raster streams for tests with libcups itself.

#include <cups/raster.h>

#include <cstdint>
#include <functional>
#include <optional>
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
    // Without it every byte of the page is background.
    std::function<void(unsigned x, unsigned y, unsigned char* bytes)> fill;
    unsigned char background = 0xFF;
    // Header fields a test may break on purpose; 0 means "derived".
    unsigned bytesPerLine = 0;
    int colorOrder = CUPS_ORDER_CHUNKED;
    // Any other change to the header as written, after the fields above.
    std::function<void(cups_page_header2_t&)> editHeader;
    // Write only this many bytes of pixel data (unset = the whole page).
    std::optional<size_t> truncateTo;
};

// A white page, and pages with a colour everywhere or in a rectangle.
RasterPage whitePage(unsigned width = 656, unsigned height = 1016, unsigned res = 300);
RasterPage solidPage(unsigned char r, unsigned char g, unsigned char b, unsigned width = 656,
                     unsigned height = 1016, unsigned res = 300);

// Writes the pages as one raster stream to path (CUPS_RASTER_WRITE or
// CUPS_RASTER_WRITE_COMPRESSED); returns false on any error.
bool writeRaster(const std::string& path, const std::vector<RasterPage>& pages,
                 cups_mode_t mode = CUPS_RASTER_WRITE);

// The same pages as a PWG raster document (sRGB or sGray), as IPP clients send it.
bool writePwgRaster(const std::string& path, const std::vector<RasterPage>& pages);

// Header of the page as writeRaster puts it in the stream.
cups_page_header2_t rasterHeader(const RasterPage& page);

} // namespace kelvo::test
