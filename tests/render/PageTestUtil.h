#pragma once
// Pages, job settings, data folders, mask files and log capture shared by the
// render and ribbon tests.

#include <FreeImage.h>
#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Image/ximage.h"
#include "Job/JobInfo.h"
#include "Log/log4z.h"
#include "support/FilterRunner.h"
#include "support/JobFixture.h"
#include "support/LogCapture.h"
#include "support/RasterWriter.h"

namespace kelvo::test {

struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb kWhite {255, 255, 255};
constexpr Rgb kBlack {0, 0, 0};
constexpr Rgb kRed {255, 0, 0};

using RgbFn = std::function<Rgb(unsigned x, unsigned y)>;

// A 24-bit page as the job driver reads it: raster row y in scanline y, R, G, B.
inline std::unique_ptr<xImage> rasterPage(unsigned width, unsigned height, const RgbFn& colour)
{
    std::vector<unsigned char> bytes(size_t(width) * height * 3);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            Rgb c = colour(x, y);
            unsigned char* px = &bytes[(size_t(y) * width + x) * 3];
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
        }
    }
    auto page = std::make_unique<xImage>(bytes.data(), width * 3, width, height, 24);
    page->MarkRasterOrder();
    return page;
}

// An 8-bit grey raster page (0 black, 255 white).
inline std::unique_ptr<xImage>
greyPage(unsigned width, unsigned height,
         const std::function<unsigned char(unsigned, unsigned)>& grey)
{
    std::vector<unsigned char> bytes(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            bytes[size_t(y) * width + x] = grey(x, y);
    return std::make_unique<xImage>(bytes.data(), width, width, height, 8);
}

// Colour inside the rectangle [x0, x1) x [y0, y1), white elsewhere.
inline RgbFn square(unsigned x0, unsigned y0, unsigned x1, unsigned y1, Rgb inside)
{
    return [=](unsigned x, unsigned y) {
        return x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : kWhite;
    };
}

inline const unsigned char* pixel(const xImage& image, unsigned x, unsigned y)
{
    return image.GetScanLine(static_cast<int>(y)) + size_t(x) * image.GetBpp() / 8;
}

// A raster page header and the job settings of a page of that header.
struct PageJob {
    cups_page_header2_t header;
    JobInfo job;

    PageJob(const std::string& model, const std::string& options, unsigned width, unsigned height,
            unsigned res, int page = 1)
        : header(headerOf(width, height, res)), job(makeJobInfo(model, options, page, &header))
    {
    }
    PageJob(const PageJob&) = delete;
    PageJob& operator=(const PageJob&) = delete;

private:
    static cups_page_header2_t headerOf(unsigned width, unsigned height, unsigned res)
    {
        RasterPage page = whitePage(width, height, res);
        return rasterHeader(page);
    }
};

// A fresh data root for the job's data folders (KELVO_DATA_DIR).
class DataDir {
public:
    DataDir() { setenv("KELVO_DATA_DIR", m_dir.path().c_str(), 1); }
    ~DataDir() { unsetenv("KELVO_DATA_DIR"); }
    // The job's data folder, created.
    static std::string folderOf(const JobInfo& job)
    {
        std::filesystem::create_directories(job.ConfigFolder());
        return job.ConfigFolder();
    }

private:
    TempDir m_dir;
};

// Writes a mask picture as a BMP. dark(x, row) tells whether the pixel in
// column x and row (counted from the picture's top) is black. 8-bit masks
// are grey (black 0, white 255 in a min-is-black palette, reversed in a
// min-is-white one); 1-bit masks use a two-entry palette in either order.
inline void saveMask(const std::string& path, unsigned width, unsigned height, unsigned bpp,
                     bool minIsWhite, const std::function<bool(unsigned x, unsigned row)>& dark)
{
    xImage libraryInUse; // keeps FreeImage initialised while the file is written
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, bpp);
    ASSERT_NE(bitmap, nullptr);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    const unsigned entries = 1u << bpp;
    for (unsigned i = 0; i < entries; ++i) {
        auto level = static_cast<BYTE>(i * 255 / (entries - 1));
        if (minIsWhite)
            level = static_cast<BYTE>(255 - level);
        palette[i] = {level, level, level, 0};
    }
    const BYTE blackIndex = minIsWhite ? BYTE(entries - 1) : 0;
    for (unsigned s = 0; s < height; ++s) {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(s));
        const unsigned row = height - 1 - s; // the file's first scanline is the bottom row
        for (unsigned x = 0; x < width; ++x) {
            const BYTE index = dark(x, row) ? blackIndex : BYTE(entries - 1 - blackIndex);
            if (bpp == 8)
                line[x] = index;
            else if (index)
                line[x / 8] |= BYTE(0x80 >> (x % 8));
            else
                line[x / 8] &= BYTE(~(0x80 >> (x % 8)));
        }
    }
    EXPECT_TRUE(FreeImage_Save(FIF_BMP, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);
}

// Prints a parameterised test's case as its `name` field.
template <class Case>
requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Names the cases of a parameterised test after their `name` field.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

} // namespace kelvo::test
