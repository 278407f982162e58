// xImage as a container: construction from raster bytes, allocation,
// loading, accessors and moves.
#include "ImageTestUtil.h"

#include <utility>

using namespace image_test;

namespace {

TEST(ImageContainer, RawRasterRowsBecomeScanlinesByteForByte)
{
    // 4 RGB pixels a row, rows padded to 16 bytes as a raster may deliver them.
    std::vector<unsigned char> raster(16 * 2);
    // Bytes run from 1 to 32, distinct and non-zero, so a shifted, swapped or untouched byte shows
    // up in the comparison below.
    for (size_t i = 0; i < raster.size(); ++i) {
        raster[i] = static_cast<unsigned char>(i + 1);
    }
    xImage page(raster.data(), 16, 4, 2, 24);
    std::fill(raster.begin(), raster.end(), 0); // the image holds its own copy

    // An assertion that ends the test here, because GetScanLine gives null for an empty image and
    // the loop below dereferences it.
    ASSERT_FALSE(page.IsEmpty());
    EXPECT_EQ(page.GetWidth(), 4u);
    EXPECT_EQ(page.GetHeight(), 2u);
    EXPECT_EQ(page.GetBpp(), 24u);
    EXPECT_EQ(page.GetColorType(), FIC_RGB);
    for (int y = 0; y < 2; ++y) {
        // Four pixels of three bytes fill 12 of the 16 bytes, and the padding is not compared.
        // Scanline 1 must start with 17, not 13, which proves that rows are stepped by the given
        // row length. It also fixes the order: raster row 0 becomes scanline 0, with no flip and
        // no channel swap.
        for (int b = 0; b < 12; ++b) {
            EXPECT_EQ(page.GetScanLine(y)[b], 16 * y + b + 1) << "scanline " << y << " byte " << b;
        }
    }
}

// bytesPerLine is the tightest row that holds the pixels: 9 pixels of 1 bit take (9 + 7) / 8 = 2
// bytes, 5 pixels of 24 bits take 15.
struct RawDepthCase {
    unsigned int bpp;
    unsigned int width;
    unsigned int bytesPerLine;
};

class ImageRawDepth : public testing::TestWithParam<RawDepthCase> {};

TEST_P(ImageRawDepth, AcceptsPackedRowsOfTheFilterDepths)
{
    const RawDepthCase c = GetParam();
    std::vector<unsigned char> raster(size_t {c.bytesPerLine} * 3, 0x5A);
    xImage image(raster.data(), c.bytesPerLine, c.width, 3, c.bpp);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.GetBpp(), c.bpp);
    EXPECT_EQ(image.GetWidth(), c.width);
    // Only packed bytes are expected, without row filler: width 5 at 8 bits gives 5 * 3 = 15
    // bytes. For width 9 at 1 bit the second byte carries a single pixel, yet the whole byte must
    // still be 0x5A, so its unused bits are copied too.
    EXPECT_EQ(Rows(image),
              std::vector<unsigned char>(size_t {(c.width * c.bpp + 7) / 8} * 3, 0x5A));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Depths, ImageRawDepth,
                         testing::Values(RawDepthCase{1, 16, 2}, RawDepthCase{1, 9, 2},
                                         RawDepthCase{8, 5, 5}, RawDepthCase{24, 5, 15}),
                         [](const testing::TestParamInfo<RawDepthCase>& info) {
                             // Test names must be unique within the suite. The depth alone would
                             // clash for the two 1-bit cases, so the width is appended:
                             // Bpp1Width16 and Bpp1Width9.
                             return "Bpp" + std::to_string(info.param.bpp) + "Width" +
                                    std::to_string(info.param.width);
                         });
// clang-format on

struct MalformedCase {
    // Becomes the test name suffix, so it may hold only characters that GoogleTest accepts there,
    // and no duplicates.
    const char* name;
    bool nullBuffer;
    unsigned int bytesPerLine;
    // In HugeWidth, 0x80000000 * 8 bits wraps to 0 in 32-bit arithmetic. A row size computed that
    // way would seem to fit into 16 bytes, so the check needs a wider type or a limit.
    unsigned int width;
    unsigned int height;
    unsigned int bpp;
};

class ImageRawMalformed : public testing::TestWithParam<MalformedCase> {};

// The buffer is exactly bytesPerLine x height long, so a copy that trusted
// the arguments would read past it (AddressSanitizer builds report that).
TEST_P(ImageRawMalformed, LeavesTheImageEmpty)
{
    const MalformedCase c = GetParam();
    // RgbRowShorterThanPixels gets 11 * 2 = 22 bytes, while its pixels need 12 * 2 = 24. The
    // product is formed in size_t.
    std::vector<unsigned char> raster(size_t {c.bytesPerLine} * c.height + (c.nullBuffer ? 1 : 0));
    xImage image(c.nullBuffer ? nullptr : raster.data(), c.bytesPerLine, c.width, c.height, c.bpp);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetBits(), nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Arguments, ImageRawMalformed,
    testing::Values(MalformedCase{"NullBuffer", true, 12, 4, 2, 24},
                    MalformedCase{"RgbRowShorterThanPixels", false, 11, 4, 2, 24},
                    MalformedCase{"GreyRowShorterThanPixels", false, 100, 101, 4, 8},
                    MalformedCase{"BitRowShorterThanPixels", false, 1, 9, 4, 1},
                    MalformedCase{"ZeroRowLength", false, 0, 4, 2, 8},
                    MalformedCase{"ZeroWidth", false, 4, 0, 2, 8},
                    MalformedCase{"ZeroHeight", false, 4, 4, 0, 8},
                    MalformedCase{"Depth0", false, 16, 4, 2, 0},
                    MalformedCase{"Depth4", false, 16, 4, 2, 4},
                    MalformedCase{"Depth16", false, 16, 4, 2, 16},
                    MalformedCase{"Depth32", false, 16, 4, 2, 32},
                    MalformedCase{"HugeWidth", false, 16, 0x80000000u, 2, 8}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });
// clang-format on

TEST(ImageContainer, CreateGivesZeroFilledPictureWithLinearGreyPalette)
{
    xImage image;
    ASSERT_TRUE(image.Create(10, 3, 8));
    // Rows are padded to a multiple of four bytes: 10 pixels at 8 bits become 12, and three rows
    // make 36. AllBytes below therefore covers the filler as well as the pixels.
    EXPECT_EQ(image.GetPitch(), 12u);
    EXPECT_EQ(image.GetDataSize(), 36u);
    EXPECT_EQ(image.GetColorType(), FIC_MINISBLACK);
    EXPECT_EQ(AllBytes(image), std::vector<unsigned char>(36, 0));
}

// A picture made for overwriting has the layout and palette of Create's; only
// the filler at the end of its rows is cleared, so that whole-buffer readers
// see the same bytes. Its memory moves with it and goes with its bitmap.
TEST(ImageContainer, CreateForOverwriteHasCreatesLayoutAndClearsRowFiller)
{
    // Ten pixels take 10, 30 and 2 bytes at these depths and pad to 12, 32 and 4, so each depth
    // leaves two filler bytes to check.
    for (const unsigned int bpp : {8u, 24u, 1u}) {
        xImage made;
        ASSERT_TRUE(made.Create(10, 3, bpp));
        xImage image;
        ASSERT_TRUE(image.CreateForOverwrite(10, 3, bpp));
        EXPECT_EQ(image.GetPitch(), made.GetPitch()) << bpp;
        EXPECT_EQ(image.GetDataSize(), made.GetDataSize());
        EXPECT_EQ(image.GetColorType(), made.GetColorType());
        const size_t rowBytes = (10 * bpp + 7) / 8;
        for (int y = 0; y < 3; ++y) {
            const unsigned char* row = image.GetScanLine(y);
            // Only the filler is compared. The pixel bytes have no promised value until the fill
            // below writes them, so reading them first would test nothing reliable.
            EXPECT_EQ(std::vector<unsigned char>(row + rowBytes, row + image.GetPitch()),
                      std::vector<unsigned char>(image.GetPitch() - rowBytes, 0));
            std::fill(image.GetScanLine(y), image.GetScanLine(y) + rowBytes, 5);
        }
        xImage moved(std::move(image));
        // Reads the last row after the move, so the pixel memory must have stayed alive with its
        // new owner. The 5 is the raw byte written above, at 1 and 24 bits too.
        EXPECT_EQ(At(moved, 0, 2), 5);
        // Replacing the picture must drop the overwritable memory and return to Create's zero
        // fill: 2 x 2 pixels at 8 bits give four zero bytes.
        ASSERT_TRUE(moved.Create(2, 2, 8));
        EXPECT_EQ(Rows(moved), std::vector<unsigned char>(4, 0));
    }
    // Refused requests, here a zero width and a depth of 32, must leave the current picture in
    // place.
    xImage image = Uniform(4, 4, 8, 7);
    EXPECT_FALSE(image.CreateForOverwrite(0, 4, 8));
    EXPECT_FALSE(image.CreateForOverwrite(4, 4, 32));
    EXPECT_EQ(Rows(image), std::vector<unsigned char>(16, 7));
}

TEST(ImageContainer, FailedCreateKeepsTheOldPicture)
{
    xImage image = Uniform(4, 4, 8, 7);
    // The address is compared as well as the content, so a failed Create may not even swap in an
    // equal copy.
    const unsigned char* before = image.GetBits();
    EXPECT_FALSE(image.Create(0, 4, 8));
    EXPECT_FALSE(image.Create(4, 0, 24));
    EXPECT_EQ(image.GetBits(), before);
    EXPECT_EQ(Rows(image), std::vector<unsigned char>(16, 7));
}

TEST(ImageContainer, LoadReadsABitmapFileAndKeepsTheOldPictureOnFailure)
{
    TempDir dir;
    const std::string path = dir.file("picture.bmp");
    FIBITMAP* bitmap = FreeImage_Allocate(8, 2, 8);
    // FreeImage's row index is used here and the same index is read back through xImage at the
    // end, so the test also shows that Load does not flip the picture.
    FreeImage_GetScanLine(bitmap, 1)[3] = 99;
    ASSERT_TRUE(FreeImage_Save(FIF_BMP, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);

    // The 4 x 4 size differs from the 8 x 2 file, so the width tells which picture the image holds
    // after each Load.
    xImage image = Uniform(4, 4, 8, 7);
    EXPECT_FALSE(image.Load(nullptr, FIF_BMP, 0));
    EXPECT_FALSE(image.Load(dir.file("missing.bmp").c_str(), FIF_BMP, 0));
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(Rows(image), std::vector<unsigned char>(16, 7));

    ASSERT_TRUE(image.Load(path.c_str(), FIF_BMP, 0));
    EXPECT_EQ(image.GetWidth(), 8u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(At(image, 3, 1), 99);
}

TEST(ImageContainer, EmptyImageAnswersZeroAndNull)
{
    const xImage image;
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetBits(), nullptr);
    // Row 0 is no exception: callers must check for null before using a scanline.
    EXPECT_EQ(image.GetScanLine(0), nullptr);
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    EXPECT_EQ(image.GetPitch(), 0u);
    EXPECT_EQ(image.GetBpp(), 0u);
    EXPECT_EQ(image.GetDataSize(), 0u);
    // An empty image reports the same colour type as a grey one, so the type cannot be used to
    // detect emptiness; IsEmpty can.
    EXPECT_EQ(image.GetColorType(), FIC_MINISBLACK);
}

TEST(ImageContainer, ScanlineOutsideThePictureIsNull)
{
    xImage image = Uniform(4, 3, 8, 0);
    // Three rows make 0 to 2 the valid range. Row 2 starts two pitches after the first byte, so
    // rows lie one after another in memory.
    EXPECT_EQ(image.GetScanLine(2), image.GetBits() + 2 * image.GetPitch());
    EXPECT_EQ(image.GetScanLine(3), nullptr);
    // The index is signed, and a negative one must be refused rather than address memory before
    // the buffer.
    EXPECT_EQ(image.GetScanLine(-1), nullptr);
}

TEST(ImageContainer, MovesHandOverTheBitmap)
{
    xImage first = Uniform(4, 2, 8, 3);
    // The same address has to turn up in each later owner, which shows that the pixels are handed
    // over and not copied.
    const unsigned char* bits = first.GetBits();

    xImage second(std::move(first));
    // The source must be left empty, so that only one object owns the bitmap and releases it.
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(second.GetBits(), bits);

    // The target already holds a picture of another size and depth, so the assignment has to
    // replace a bitmap and not just fill an empty object. Width 4 at the end confirms it.
    xImage third = Uniform(8, 8, 24, 1);
    third = std::move(second);
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_EQ(third.GetBits(), bits);
    EXPECT_EQ(third.GetWidth(), 4u);
}

} // namespace
