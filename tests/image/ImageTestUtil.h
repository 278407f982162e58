#pragma once
// Small builders and readers for the image engine tests.

#include "Image/ximage.h"
#include "support/FilterRunner.h"
#include "support/LogCapture.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace image_test {

using kelvo::test::LogCapture;
using kelvo::test::TempDir;

using PixelFn = std::function<unsigned char(int x, int y)>;

// A picture of the given depth whose bytes come from fn(byte column, scanline).
inline xImage Filled(int width, int height, int bpp, const PixelFn& fn)
{
    xImage image;
    EXPECT_TRUE(image.Create(width, height, bpp));
    const int rowBytes = (width * bpp + 7) / 8;
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.GetScanLine(y);
        for (int x = 0; x < rowBytes; ++x) {
            row[x] = fn(x, y);
        }
    }
    return image;
}

inline xImage Grey(int width, int height, const PixelFn& fn)
{
    return Filled(width, height, 8, fn);
}

inline xImage Uniform(int width, int height, int bpp, unsigned char value)
{
    return Filled(width, height, bpp, [value](int, int) { return value; });
}

// The pixel bytes of every scanline without alignment filler, scanline 0 first.
inline std::vector<unsigned char> Rows(const xImage& image)
{
    std::vector<unsigned char> bytes;
    const size_t rowBytes = (size_t {image.GetBpp()} * image.GetWidth() + 7) / 8;
    for (unsigned int y = 0; y < image.GetHeight(); ++y) {
        const unsigned char* row = image.GetScanLine(static_cast<int>(y));
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

inline std::vector<unsigned char> AllBytes(const xImage& image)
{
    return {image.GetBits(), image.GetBits() + image.GetDataSize()};
}

inline unsigned char At(const xImage& image, int x, int y) { return image.GetScanLine(y)[x]; }

// Bit x of a 1-bit scanline, leftmost pixel in the most significant bit.
inline int BitAt(const xImage& image, int x, int y)
{
    return (image.GetScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
}

// An 8-bit min-is-white picture, written with the library as a BMP whose
// palette runs from white to black and loaded back.
inline xImage MinIsWhite(int width, int height, const PixelFn& fn)
{
    TempDir dir;
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 8);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<BYTE>(255 - i);
        palette[i] = {level, level, level, 0};
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            FreeImage_GetScanLine(bitmap, y)[x] = fn(x, y);
        }
    }
    const std::string path = dir.file("mask.bmp");
    EXPECT_TRUE(FreeImage_Save(FIF_BMP, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);
    xImage image;
    EXPECT_TRUE(image.Load(path.c_str(), FIF_BMP, 0));
    EXPECT_EQ(image.GetColorType(), FIC_MINISWHITE);
    return image;
}

} // namespace image_test
