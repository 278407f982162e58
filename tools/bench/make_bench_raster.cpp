// Writes a CUPS raster stream of card pages for the benchmark:
//   make_bench_raster OUT WIDTH HEIGHT DPI BITS PAGES [pwg]
// With "pwg" the stream is a PWG raster document (sRGB or sGray), as IPP
// clients send it; the filter reads it as well.
// Every page looks like an ID card: a colour gradient background, a noisy
// photo area, pure black text bars and a black border, shifted a little from
// page to page so that no two pages are the same.

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct PageDesign {
    unsigned width;
    unsigned height;
    unsigned page;
};

bool inTextBar(const PageDesign& d, unsigned x, unsigned y)
{
    // Eight bars of "text" in the lower half, each an eighth of a bar high.
    const unsigned bar = d.height / 40;
    const unsigned top = d.height / 2 + (d.page % 7) * bar / 4;
    if (y < top || y >= top + 16 * bar || x < d.width / 10 || x >= d.width * 9 / 10)
        return false;
    return (y - top) / bar % 2 == 0 && (x / (bar / 2 + 1)) % 5 != 4;
}

bool inBorder(const PageDesign& d, unsigned x, unsigned y)
{
    const unsigned edge = d.width / 80 + 1;
    return x < edge || y < edge || x >= d.width - edge || y >= d.height - edge;
}

bool inPhoto(const PageDesign& d, unsigned x, unsigned y)
{
    return x >= d.width / 10 && x < d.width / 2 && y >= d.height / 10 && y < d.height * 2 / 5;
}

void fillRow(const PageDesign& d, unsigned y, unsigned bytes, unsigned char* row, unsigned& noise)
{
    for (unsigned x = 0; x < d.width; ++x) {
        unsigned char rgb[3];
        if (inBorder(d, x, y) || inTextBar(d, x, y)) {
            rgb[0] = rgb[1] = rgb[2] = 0;
        } else if (inPhoto(d, x, y)) {
            // xorshift: a photo-like area whose pixels all differ.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            rgb[0] = static_cast<unsigned char>(noise);
            rgb[1] = static_cast<unsigned char>(noise >> 8);
            rgb[2] = static_cast<unsigned char>(noise >> 16);
        } else {
            rgb[0] = static_cast<unsigned char>(255 * x / d.width);
            rgb[1] = static_cast<unsigned char>(255 * y / d.height);
            rgb[2] = static_cast<unsigned char>((x + y + 40 * d.page) % 256);
        }
        if (bytes == 3)
            std::memcpy(row + 3 * x, rgb, 3);
        else
            row[x] = static_cast<unsigned char>((rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11) / 100);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7 && !(argc == 8 && std::strcmp(argv[7], "pwg") == 0)) {
        std::fprintf(stderr, "usage: %s OUT WIDTH HEIGHT DPI BITS(8|24) PAGES [pwg]\n", argv[0]);
        return 2;
    }
    const bool pwg = argc == 8;
    const unsigned width = std::strtoul(argv[2], nullptr, 10);
    const unsigned height = std::strtoul(argv[3], nullptr, 10);
    const unsigned dpi = std::strtoul(argv[4], nullptr, 10);
    const unsigned bits = std::strtoul(argv[5], nullptr, 10);
    const unsigned pages = std::strtoul(argv[6], nullptr, 10);
    if (width == 0 || height == 0 || dpi == 0 || (bits != 8 && bits != 24)) {
        std::fprintf(stderr, "bad page geometry\n");
        return 2;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    cups_raster_t* raster = cupsRasterOpen(fd, pwg ? CUPS_RASTER_WRITE_PWG : CUPS_RASTER_WRITE);
    if (raster == nullptr) {
        std::fprintf(stderr, "cupsRasterOpen failed\n");
        return 1;
    }
    const unsigned bytes = bits / 8;
    std::vector<unsigned char> row(size_t {width} * bytes);
    unsigned noise = 2463534242u;
    bool ok = true;
    for (unsigned page = 0; page < pages && ok; ++page) {
        cups_page_header2_t h {};
        h.HWResolution[0] = h.HWResolution[1] = dpi;
        // The page is all imageable, as a spooler's raster of a card is.
        h.PageSize[0] = width * 72 / dpi;
        h.PageSize[1] = height * 72 / dpi;
        h.ImagingBoundingBox[2] = h.PageSize[0];
        h.ImagingBoundingBox[3] = h.PageSize[1];
        h.cupsPageSize[0] = width * 72.0f / dpi;
        h.cupsPageSize[1] = height * 72.0f / dpi;
        h.cupsImagingBBox[2] = h.cupsPageSize[0];
        h.cupsImagingBBox[3] = h.cupsPageSize[1];
        h.cupsWidth = width;
        h.cupsHeight = height;
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = bits;
        h.cupsBytesPerLine = width * bytes;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        if (pwg)
            h.cupsColorSpace = bytes == 3 ? CUPS_CSPACE_SRGB : CUPS_CSPACE_SW;
        else
            h.cupsColorSpace = bytes == 3 ? CUPS_CSPACE_RGB : CUPS_CSPACE_W;
        h.NumCopies = 1;
        ok = cupsRasterWriteHeader2(raster, &h) != 0;
        const PageDesign design {width, height, page};
        for (unsigned y = 0; y < height && ok; ++y) {
            fillRow(design, y, bytes, row.data(), noise);
            ok = cupsRasterWritePixels(raster, row.data(), static_cast<unsigned>(row.size())) ==
                 row.size();
        }
    }
    cupsRasterClose(raster);
    if (close(fd) != 0 || !ok) {
        std::fprintf(stderr, "writing %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
