// The yardstick of the benchmark: only the library calls that card sides
// need, in a plain loop, with every buffer, profile transform and mask made
// once.
//   kelvo-bench-libonly MODE DATA_FOLDER [RASTER]
// MODE is k210c, k210c-300x600, k210c-mono, q452 or q452-duplex; DATA_FOLDER
// holds sRGB.icc, cms.icc, kValid.bmp and kValidR.bmp. Reads the raster pages
// (standard input or RASTER) and writes every side's panels to standard
// output: raster read, byte swap, colour transform, flip, black pass, rescale
// where the mode needs one, plane split and write, as the filter does them
// with its default settings (colour management on, error diffusion for
// monochrome pages).

#include <FreeImage.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <lcms2.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Image/BitmapPtr.h"
#include "Image/LcmsHandles.h"

namespace {

struct Mode {
    const char* name;
    bool flipPage; // the K210C's panels run upward from the page bottom
    bool flipMask; // the Q452's run downward, so its masks are flipped instead
    bool mono;
    bool overlay; // a 656 x 1016 overlay panel of 200 follows each side
    bool duplex;  // even pages are backs, with the back mask
    unsigned colourWidth, colourHeight;
    unsigned monoWidth, monoHeight;
};

// clang-format off
constexpr Mode kModes[] = {
    {"k210c", true, false, false, true, false, 656, 1016, 656, 1016},
    {"k210c-300x600", true, false, false, true, false, 656, 2032, 656, 2032},
    {"k210c-mono", true, false, true, true, false, 656, 1016, 656, 1016},
    {"q452", false, true, false, false, false, 1324, 2112, 1324, 2112},
    {"q452-duplex", false, true, false, false, true, 1324, 2112, 1324, 2112},
};
// clang-format on

using Bitmap = BitmapPtr;

// A kValid mask brought onto the page's pixels: upright, at the page size, grey.
Bitmap loadMask(const std::string& path, unsigned width, unsigned height, bool flip)
{
    Bitmap mask(FreeImage_Load(FIF_BMP, path.c_str(), 0));
    if (!mask)
        return nullptr;
    if (FreeImage_GetWidth(mask.get()) > FreeImage_GetHeight(mask.get()))
        mask.reset(FreeImage_Rotate(mask.get(), 90, nullptr));
    if (FreeImage_GetWidth(mask.get()) != width || FreeImage_GetHeight(mask.get()) != height)
        mask.reset(FreeImage_Rescale(mask.get(), width, height, FILTER_BOX));
    if (FreeImage_GetBPP(mask.get()) != 8)
        mask.reset(FreeImage_ConvertTo8Bits(mask.get()));
    if (flip)
        FreeImage_FlipVertical(mask.get());
    return mask;
}

// Pure black that the mask admits moves from the page to the K plane.
void blackPass(FIBITMAP* page, FIBITMAP* mask, std::vector<unsigned char>& k)
{
    const unsigned width = FreeImage_GetWidth(page);
    const unsigned height = FreeImage_GetHeight(page);
    const unsigned bytes = FreeImage_GetBPP(page) / 8;
    const unsigned char admit = FreeImage_GetColorType(mask) == FIC_MINISBLACK ? 0 : 255;
    k.assign(size_t {width} * height, 0);
    for (unsigned y = 0; y < height; ++y) {
        unsigned char* px = FreeImage_GetScanLine(page, y);
        const unsigned char* allowed = FreeImage_GetScanLine(mask, y);
        unsigned char* out = k.data() + size_t {y} * width;
        for (unsigned x = 0; x < width; ++x, px += bytes) {
            const bool black = bytes == 3 ? (px[0] | px[1] | px[2]) == 0 : px[0] == 0;
            if (black && allowed[x] == admit) {
                out[x] = 255;
                std::memset(px, 0xFF, bytes);
            }
        }
    }
}

void write(const unsigned char* data, size_t size)
{
    if (std::fwrite(data, 1, size, stdout) != size) {
        std::perror("write");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s MODE DATA_FOLDER [RASTER]\n", argv[0]);
        return 2;
    }
    const Mode* mode = nullptr;
    for (const Mode& m : kModes) {
        if (std::strcmp(m.name, argv[1]) == 0)
            mode = &m;
    }
    if (mode == nullptr) {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    const std::string data = std::string(argv[2]) + "/";
    const int fd = argc == 4 ? open(argv[3], O_RDONLY | O_CLOEXEC) : 0;
    cups_raster_t* raster = fd < 0 ? nullptr : cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (raster == nullptr) {
        std::fprintf(stderr, "cannot read the raster\n");
        return 1;
    }
    // Memory of one page is kept for the next instead of being handed back.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    FreeImage_Initialise(FALSE);

    const ProfilePtr in(cmsOpenProfileFromFile((data + "sRGB.icc").c_str(), "r"));
    const ProfilePtr out(cmsOpenProfileFromFile((data + "cms.icc").c_str(), "r"));
    if (!in || !out) {
        std::fprintf(stderr, "cannot open the profiles in %s\n", data.c_str());
        return 1;
    }
    const TransformPtr transform(
        cmsCreateTransform(in.get(), TYPE_BGR_8, out.get(), TYPE_BGR_8, INTENT_PERCEPTUAL, 0));

    const unsigned maskWidth = mode->mono ? mode->monoWidth : 0;
    const unsigned maskHeight = mode->mono ? mode->monoHeight : 0;
    Bitmap masks[2];
    std::vector<unsigned char> k, y, m, c;
    const std::vector<unsigned char> overlay(656 * 1016, 200);

    cups_page_header2_t header;
    for (unsigned pageNo = 0; cupsRasterReadHeader2(raster, &header) != 0; ++pageNo) {
        if (header.cupsBitsPerPixel != 24) {
            std::fprintf(stderr, "24-bit pages only\n");
            return 1;
        }
        Bitmap page(FreeImage_Allocate(header.cupsWidth, header.cupsHeight, 24));
        for (unsigned row = 0; row < header.cupsHeight; ++row) {
            if (cupsRasterReadPixels(raster, FreeImage_GetScanLine(page.get(), row),
                                     header.cupsBytesPerLine) == 0) {
                std::fprintf(stderr, "short page\n");
                return 1;
            }
        }
        const unsigned width = FreeImage_GetWidth(page.get());
        const unsigned height = FreeImage_GetHeight(page.get());
        const unsigned pitch = FreeImage_GetPitch(page.get());
        for (unsigned row = 0; row < height; ++row) {
            unsigned char* px = FreeImage_GetScanLine(page.get(), row);
            for (unsigned x = 0; x < width; ++x, px += 3)
                std::swap(px[0], px[2]);
        }
        unsigned char* bits = FreeImage_GetBits(page.get());
        cmsDoTransformLineStride(transform.get(), bits, bits, width, height, pitch, pitch,
                                 pitch * height, pitch * height);
        if (mode->flipPage)
            FreeImage_FlipVertical(page.get());

        const int side = mode->duplex ? pageNo % 2 : 0;
        if (!masks[side]) {
            masks[side] = loadMask(data + (side == 0 ? "kValid.bmp" : "kValidR.bmp"),
                                   maskWidth ? maskWidth : width, maskHeight ? maskHeight : height,
                                   mode->flipMask);
            if (!masks[side]) {
                std::fprintf(stderr, "cannot load the kValid masks\n");
                return 1;
            }
        }

        if (mode->mono) {
            if (width != mode->monoWidth || height != mode->monoHeight)
                page.reset(FreeImage_Rescale(page.get(), mode->monoWidth, mode->monoHeight,
                                             FILTER_LANCZOS3));
            Bitmap dithered(FreeImage_Dither(page.get(), FID_FS));
            Bitmap grey(FreeImage_ConvertTo8Bits(dithered.get()));
            blackPass(grey.get(), masks[side].get(), k);
            write(k.data(), k.size());
        } else {
            blackPass(page.get(), masks[side].get(), k);
            if (width != mode->colourWidth || height != mode->colourHeight)
                page.reset(FreeImage_Rescale(page.get(), mode->colourWidth, mode->colourHeight,
                                             FILTER_LANCZOS3));
            if (width != mode->monoWidth || height != mode->monoHeight) {
                Bitmap plane(FreeImage_Allocate(width, height, 8));
                for (unsigned row = 0; row < height; ++row)
                    std::memcpy(FreeImage_GetScanLine(plane.get(), row),
                                k.data() + size_t {row} * width, width);
                Bitmap scaled(
                    FreeImage_Rescale(plane.get(), mode->monoWidth, mode->monoHeight, FILTER_BOX));
                k.assign(FreeImage_GetBits(scaled.get()),
                         FreeImage_GetBits(scaled.get()) +
                             size_t {mode->monoWidth} * mode->monoHeight);
            }
            const unsigned w = FreeImage_GetWidth(page.get());
            const unsigned h = FreeImage_GetHeight(page.get());
            for (auto* plane : {&y, &m, &c})
                plane->resize(size_t {w} * h);
            for (unsigned row = 0; row < h; ++row) {
                const unsigned char* px = FreeImage_GetScanLine(page.get(), row);
                const size_t at = size_t {row} * w;
                for (unsigned x = 0; x < w; ++x, px += 3) {
                    y[at + x] = 255 - px[0];
                    m[at + x] = 255 - px[1];
                    c[at + x] = 255 - px[2];
                }
            }
            for (auto* plane : {&y, &m, &c, &k})
                write(plane->data(), plane->size());
        }
        if (mode->overlay)
            write(overlay.data(), overlay.size());
    }
    cupsRasterClose(raster);
    if (fd > 0)
        close(fd);
    FreeImage_DeInitialise();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
