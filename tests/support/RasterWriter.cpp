/*
 * Turns RasterPage descriptions into CUPS raster files. Both public writers go through
 * writeStream, which opens the file, builds each page's header with rasterHeader and sends the
 * pixel rows one by one through libcups. The header as the page's editHeader leaves it, not the
 * RasterPage, sets how long a row is and how many rows follow.
 */
#include "support/RasterWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace kelvo::test {

RasterPage whitePage(unsigned width, unsigned height, unsigned res)
{
    return solidPage(255, 255, 255, width, height, res);
}

RasterPage solidPage(unsigned char r, unsigned char g, unsigned char b, unsigned width,
                     unsigned height, unsigned res)
{
    RasterPage page;
    page.width = width;
    page.height = height;
    page.resX = page.resY = res;
    page.fill = [r, g, b](unsigned, unsigned, unsigned char* px) {
        px[0] = r;
        px[1] = g;
        px[2] = b;
    };
    return page;
}

cups_page_header2_t rasterHeader(const RasterPage& page)
{
    cups_page_header2_t h;
    // Fields not set below must reach the stream as zero, not as stack leftovers.
    memset(&h, 0, sizeof h);
    strcpy(h.MediaClass, "PwgRaster");
    h.HWResolution[0] = page.resX;
    h.HWResolution[1] = page.resY;
    // Pixels to points, rounded down: at 300 dpi, 656 pixels give 157 and 1016 give 243. The
    // resolution must not be 0.
    h.PageSize[0] = page.width * 72 / page.resX;
    h.PageSize[1] = page.height * 72 / page.resY;
    h.ImagingBoundingBox[2] = h.PageSize[0];
    h.ImagingBoundingBox[3] = h.PageSize[1];
    h.NumCopies = 1;
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = page.bitsPerPixel;
    // Bits are rounded up to whole bytes: 656 pixels of 24 bits give 1968.
    h.cupsBytesPerLine =
        page.bytesPerLine ? page.bytesPerLine : (page.width * page.bitsPerPixel + 7) / 8;
    h.cupsColorOrder = static_cast<cups_order_t>(page.colorOrder);
    h.cupsColorSpace = page.bitsPerPixel == 24 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
    if (page.editHeader)
        page.editHeader(h);
    return h;
}

namespace {

bool writeStream(const std::string& path, const std::vector<RasterPage>& pages, cups_mode_t mode)
{
    const bool pwg = mode == CUPS_RASTER_WRITE_PWG;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    cups_raster_t* ras = cupsRasterOpen(fd, mode);
    bool ok = ras != nullptr;
    for (const RasterPage& page : pages) {
        if (!ok)
            break;
        cups_page_header2_t h = rasterHeader(page);
        // Set after editHeader has run, so a page cannot change the colour space of a PWG
        // document.
        if (pwg)
            h.cupsColorSpace = page.bitsPerPixel == 24 ? CUPS_CSPACE_SRGB : CUPS_CSPACE_SW;
        ok = cupsRasterWriteHeader2(ras, &h) != 0;
        unsigned bpp = page.bitsPerPixel / 8;
        std::vector<unsigned char> line(h.cupsBytesPerLine, page.background);
        // Bytes still to send: with rows of 1968 bytes, a truncateTo of 5000 gives two full rows
        // and 1064 bytes of the third.
        size_t left = page.truncateTo.value_or(size_t(h.cupsBytesPerLine) * h.cupsHeight);
        for (unsigned y = 0; ok && y < h.cupsHeight && left > 0; ++y) {
            if (page.fill && bpp > 0) {
                // The second bound keeps fill inside the buffer when a test makes the rows shorter
                // than the pixels need.
                for (unsigned x = 0; x < page.width && (x + 1) * bpp <= line.size(); ++x)
                    page.fill(x, y, &line[x * bpp]);
            }
            size_t n = std::min<size_t>(line.size(), left);
            ok = cupsRasterWritePixels(ras, line.data(), static_cast<unsigned>(n)) == n;
            left -= n;
        }
    }
    if (ras)
        cupsRasterClose(ras);
    close(fd);
    return ok;
}

} // namespace

bool writeRaster(const std::string& path, const std::vector<RasterPage>& pages, cups_mode_t mode)
{
    return writeStream(path, pages, mode);
}

bool writePwgRaster(const std::string& path, const std::vector<RasterPage>& pages)
{
    return writeStream(path, pages, CUPS_RASTER_WRITE_PWG);
}

} // namespace kelvo::test
