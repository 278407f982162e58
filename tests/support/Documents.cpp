/*
 * Makes the print documents the tests feed in. The two photo writers share one routine that paints
 * a bitmap in memory and lets FreeImage encode it, so they differ just in format, name and flags;
 * the PDF is a path into the build tree.
 */
#include "support/Documents.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "Image/ximage.h"

namespace kelvo::test {

namespace {

// The photo in the given format as name in dir.
std::string writePhoto(const TempDir& dir, FREE_IMAGE_FORMAT format, const char* name, int flags)
{
    xImage libraryInUse; // keeps FreeImage initialised while the file is written
    FIBITMAP* bitmap = FreeImage_Allocate(656, 1016, 24);
    for (unsigned y = 0; y < 1016; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(y));
        for (unsigned x = 0; x < 656; ++x) {
            // FreeImage stores scan lines bottom up, so y counts from the lower edge of the
            // picture.
            const bool band = y > 400 && y < 500;
            line[x * 3 + FI_RGBA_RED] = band ? 0 : static_cast<BYTE>(x * 255 / 656);
            line[x * 3 + FI_RGBA_GREEN] = band ? 0 : static_cast<BYTE>(y * 255 / 1016);
            line[x * 3 + FI_RGBA_BLUE] = band ? 0 : 128;
        }
    }
    const std::string path = dir.file(name);
    // 300 dots per inch / 0.0254 m per inch = 11811 dots per metre.
    FreeImage_SetDotsPerMeterX(bitmap, 11811);
    FreeImage_SetDotsPerMeterY(bitmap, 11811);
    EXPECT_TRUE(FreeImage_Save(format, bitmap, path.c_str(), flags));
    FreeImage_Unload(bitmap);
    return path;
}

} // namespace

std::string writeJpeg(const TempDir& dir)
{
    return writePhoto(dir, FIF_JPEG, "photo.jpg", JPEG_QUALITYGOOD);
}

std::string writePng(const TempDir& dir) { return writePhoto(dir, FIF_PNG, "photo.png", 0); }

std::string samplePdf() { return std::string(KELVO_BUILD_DIR) + "/samples/card.pdf"; }

} // namespace kelvo::test
