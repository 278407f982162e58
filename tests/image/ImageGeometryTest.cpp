// xImage geometry: turning, centring, rescaling, copying, shifting, the
// printed area and packed rows.
#include "ImageTestUtil.h"

#include <climits>
#include <cstdint>
#include <cstring>

using namespace image_test;

namespace {

// The remainder by 251 keeps results in 0 to 250, so a copied byte can't be mistaken for the 255
// that fills a canvas or an uncovered area. Callers that expect multi-byte pixels pass a byte
// column as x, not a pixel column.
unsigned char Pattern(int x, int y) { return static_cast<unsigned char>((x * 7 + y * 13) % 251); }

// Small enough to check by eye: at -90 degrees new (0, 0) holds C, which was column 2 of scanline
// 0, and F from below it becomes its right neighbour.
TEST(ImageGeometry, QuarterAndHalfTurnsOfASmallPicture)
{
    // Scanline 0 is A B C, scanline 1 is D E F.
    struct Case {
        double angle;
        unsigned int width;
        std::vector<unsigned char> rows;
    };
    // clang-format off
    const Case cases[] = {
        {-90.0, 2, {'C', 'F', 'B', 'E', 'A', 'D'}},
        {90.0, 2, {'D', 'A', 'E', 'B', 'F', 'C'}},
        {180.0, 3, {'F', 'E', 'D', 'C', 'B', 'A'}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Built anew for each angle because Rotate changes the picture in place. The index 3 * y +
        // x picks the letter, so (2, 1) gives index 5, F.
        xImage image = Grey(3, 2, [](int x, int y) { return "ABCDEF"[3 * y + x]; });
        ASSERT_TRUE(image.Rotate(c.angle)) << c.angle;
        EXPECT_EQ(image.GetWidth(), c.width) << c.angle;
        EXPECT_EQ(Rows(image), c.rows) << c.angle;
    }
}

// Repeats the turns on three-byte pixels, so a turn that moved pixels correctly but mixed up their
// channels would fail as well.
TEST(ImageGeometry, QuarterAndHalfTurnsMoveEveryRgbPixel)
{
    const int w = 5;
    const int h = 3;
    // An unturned twin of the picture under test. It has to be separate because the turned picture
    // no longer holds the old positions.
    const xImage source = Filled(w, h, 24, Pattern);
    struct Case {
        double angle;
        // The old (column, scanline) that lands on new (x, y).
        std::function<std::pair<int, int>(int x, int y)> from;
    };
    // clang-format off
    const Case cases[] = {
        {-90.0, [&](int x, int y) { return std::pair{w - 1 - y, x}; }},
        {90.0, [&](int x, int y) { return std::pair{y, h - 1 - x}; }},
        {180.0, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Five pixels of three bytes make 15 bytes, so the scanlines carry filler before the turn.
        // Comparing through GetScanLine keeps that filler out of the result.
        xImage image = Filled(w, h, 24, Pattern);
        ASSERT_TRUE(image.Rotate(c.angle));
        for (int y = 0; y < static_cast<int>(image.GetHeight()); ++y) {
            for (int x = 0; x < static_cast<int>(image.GetWidth()); ++x) {
                // The mapping runs backwards, from the new place to the old one. At 90 degrees new
                // (0, 0) comes from column 0, scanline 3 - 1 - 0 = 2.
                const auto [ox, oy] = c.from(x, y);
                for (int b = 0; b < 3; ++b) {
                    ASSERT_EQ(image.GetScanLine(y)[3 * x + b], source.GetScanLine(oy)[3 * ox + b])
                        << "angle " << c.angle << " at " << x << "," << y;
                }
            }
        }
    }
}

// A picture without a bitmap must report failure from each of these calls and still be empty
// afterwards, rather than gain a bitmap from the rescale.
TEST(ImageGeometry, TurningAndFlippingAnEmptyImageFails)
{
    xImage image;
    EXPECT_FALSE(image.Rotate(90.0));
    EXPECT_FALSE(image.FlipVertical());
    EXPECT_FALSE(image.Resample(4, 4, FILTER_BOX));
    EXPECT_TRUE(image.IsEmpty());
}

// With three scanlines, 0 and 2 change places and the middle one stays, since 2 - 1 is 1. The odd
// height thus covers the row that has no partner.
TEST(ImageGeometry, FlipVerticalReversesTheScanlines)
{
    xImage image = Grey(4, 3, Pattern);
    ASSERT_TRUE(image.FlipVertical());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At(image, x, y), Pattern(x, 2 - y));
        }
    }
}

// One size combination with its expected offsets. On each axis at most one of the two offsets is
// above zero: a source that is too large is cut, one that is too small gets a margin. Both are
// half the difference rounded down, so 9 columns on a canvas of 4 give xs = 5 / 2 = 2, and 2
// scanlines on 7 give yd = 2.
struct CenterCase {
    const char* name;
    int srcW, srcH, bpp, canvasW, canvasH;
    int xs, ys, xd, yd; // expected source and canvas offsets
};

class ImageCenFormat : public testing::TestWithParam<CenterCase> {};

// Builds the whole expected buffer from the offsets in the case and compares it in one go, so
// margins, cuts and copied pixels are checked together. The source depth must survive the call.
TEST_P(ImageCenFormat, CentresOrCutsOnAWhiteCanvas)
{
    const CenterCase c = GetParam();
    const int bytes = c.bpp / 8;
    xImage image = Filled(c.srcW, c.srcH, c.bpp, Pattern);
    ASSERT_TRUE(image.CenFormat(c.canvasW, c.canvasH));
    ASSERT_EQ(image.GetWidth(), static_cast<unsigned>(c.canvasW));
    ASSERT_EQ(image.GetHeight(), static_cast<unsigned>(c.canvasH));
    ASSERT_EQ(image.GetBpp(), static_cast<unsigned>(c.bpp));

    const size_t pitch = image.GetPitch();
    // Starts out white over the full pitch, so the filler at the end of a scanline must be 0xFF
    // too. A 24-bit canvas 3 pixels wide uses 9 bytes of each 12.
    std::vector<unsigned char> expected(pitch * c.canvasH, 0xFF);
    const int columns = std::min(c.srcW, c.canvasW);
    // Stops at whichever ends first, the canvas or the source. The landscape card has 656
    // scanlines and yd = 180, so it fills canvas scanlines 180 to 835 and leaves white on both
    // sides.
    for (int k = 0; c.yd + k < c.canvasH && c.ys + k < c.srcH; ++k) {
        for (int b = 0; b < columns * bytes; ++b) {
            // Column offsets count pixels and are multiplied by the bytes of a pixel: xd = 28 at
            // 24 bits starts at byte 84 of the scanline.
            expected[(c.yd + k) * pitch + c.xd * bytes + b] = Pattern(c.xs * bytes + b, c.ys + k);
        }
    }
    EXPECT_EQ(AllBytes(image), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageCenFormat,
    testing::Values(
        CenterCase{"LandscapeCardUnturned", 1016, 656, 8, 656, 1016, 180, 0, 0, 180},
        CenterCase{"SmallerRgbPage", 600, 1000, 24, 656, 1016, 0, 0, 28, 8},
        CenterCase{"OddMarginFallsAfter", 3, 3, 8, 6, 6, 0, 0, 1, 1},
        CenterCase{"OddCutTakenAtHigherIndex", 6, 6, 24, 3, 3, 1, 1, 0, 0},
        CenterCase{"WiderAndLower", 9, 2, 8, 4, 7, 2, 0, 0, 2}),
    [](const testing::TestParamInfo<CenterCase>& info) { return info.param.name; });
// clang-format on

TEST(ImageGeometry, CenFormatRefusesOtherDepthsAndEmptyImages)
{
    // Both refused depths must leave the picture as it was, so the bytes are saved before the call
    // and compared after it.
    for (unsigned int bpp : {1u, 32u}) {
        xImage image = Filled(8, 4, static_cast<int>(bpp), Pattern);
        const std::vector<unsigned char> before = AllBytes(image);
        EXPECT_FALSE(image.CenFormat(16, 16)) << bpp;
        EXPECT_EQ(image.GetWidth(), 8u);
        EXPECT_EQ(AllBytes(image), before);
    }
    xImage empty;
    EXPECT_FALSE(empty.CenFormat(16, 16));
}

// Asking for the present size succeeds without work, whatever the filter. A zero width is refused,
// and only a real change of size gives new dimensions.
TEST(ImageGeometry, ResampleToTheCurrentSizeKeepsTheBitmap)
{
    xImage image = Grey(8, 6, Pattern);
    // The address is kept to show that the bitmap itself stays, not merely its contents. It is not
    // used after the last rescale, which may replace the bitmap.
    const unsigned char* bits = image.GetBits();
    EXPECT_TRUE(image.Resample(8, 6, FILTER_LANCZOS3));
    EXPECT_EQ(image.GetBits(), bits);

    EXPECT_FALSE(image.Resample(0, 6, FILTER_BOX));
    EXPECT_EQ(image.GetBits(), bits);

    ASSERT_TRUE(image.Resample(16, 3, FILTER_BOX));
    EXPECT_EQ(image.GetWidth(), 16u);
    EXPECT_EQ(image.GetHeight(), 3u);
}

// A colour or grey picture scaled in height alone (the 300 x 600 dpi panels)
// is scaled by the filter's own row pass: its bytes must be those of the
// image library's rescale, with either filter, growing and shrinking, on
// smooth, noisy and hard-edged pictures whose overshoot is clipped, and on a
// min-is-white one the row pass leaves to the library.
TEST(ImageGeometry, HeightOnlyRescaleGivesTheLibrarysBytes)
{
    struct Content {
        const char* name;
        PixelFn fn;
    };
    // The gradient wraps at 256, so it is smooth apart from jumps such as 255 to 2. The noise is
    // computed from the position in wrapping 32-bit arithmetic and is therefore the same in each
    // run. Stripes and edge hold only 0 and 255, where a filter with negative weights overshoots.
    const Content contents[] = {
        {"gradient", [](int x, int y) { return static_cast<unsigned char>(x * 3 + y * 5); }},
        {"noise",
         [](int x, int y) {
             uint32_t v =
                 static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
             v ^= v << 13;
             v ^= v >> 17;
             return static_cast<unsigned char>(v ^ (v >> 8));
         }},
        {"stripes",
         [](int x, int y) { return static_cast<unsigned char>((y / 2 + x) % 3 ? 255 : 0); }},
        {"edge", [](int, int y) { return static_cast<unsigned char>(y < 5 ? 0 : 255); }},
    };
    struct Size {
        int width;
        int from;
        int to;
    };
    // Covers doubling, halving, uneven ratios, a single source scanline and a single result
    // scanline. Width 656 needs no filler at either depth, while 657 needs some at both: 1971
    // bytes in a pitch of 1972 at 24 bits, 657 in 660 at 8 bits.
    const Size sizes[] = {{656, 1016, 2032}, {657, 1016, 2032}, {5, 7, 13},     {3, 13, 7},
                          {1, 1, 5},         {9, 5, 1},         {31, 100, 201}, {30, 300, 101},
                          {64, 2032, 1016},  {17, 600, 601},    {2, 40, 39},    {13, 8, 64}};
    struct Kind {
        const char* name;
        int bpp;
        bool minIsWhite;
        FREE_IMAGE_FILTER filter;
    };
    const Kind kinds[] = {{"colour, Lanczos3", 24, false, FILTER_LANCZOS3},
                          {"colour, box", 24, false, FILTER_BOX},
                          {"grey, Lanczos3", 8, false, FILTER_LANCZOS3},
                          {"grey, box", 8, false, FILTER_BOX},
                          {"min-is-white, box", 8, true, FILTER_BOX}};
    for (const Kind& kind : kinds) {
        for (const Size& size : sizes) {
            for (const Content& content : contents) {
                const int bytes = kind.bpp / 8;
                xImage image = kind.minIsWhite
                                   ? MinIsWhite(size.width, size.from, content.fn)
                                   : Filled(size.width, size.from, kind.bpp, content.fn);
                FIBITMAP* source = FreeImage_Allocate(size.width, size.from, kind.bpp);
                ASSERT_NE(source, nullptr);
                // The library's new 8-bit bitmap has a rising grey palette. Reversing it, so that
                // index 0 shows 255 and index 255 shows 0, makes the reference min-is-white like
                // the picture under test.
                if (kind.minIsWhite) {
                    for (int i = 0; i < 256; ++i) {
                        const auto level = static_cast<BYTE>(255 - i);
                        FreeImage_GetPalette(source)[i] = {level, level, level, 0};
                    }
                }
                // Copies only the pixel bytes of each scanline, so both rescales start from the
                // same picture and the filler has no part in it.
                for (int y = 0; y < size.from; ++y)
                    std::memcpy(FreeImage_GetScanLine(source, y), image.GetScanLine(y),
                                size_t(size.width) * bytes);
                // The rescale returns a bitmap of its own, so the source can be unloaded straight
                // away and the result must be unloaded separately.
                FIBITMAP* library = FreeImage_Rescale(source, size.width, size.to, kind.filter);
                FreeImage_Unload(source);
                ASSERT_NE(library, nullptr);
                ASSERT_TRUE(image.Resample(static_cast<unsigned>(size.width),
                                           static_cast<unsigned>(size.to), kind.filter));
                const std::string what = std::string(kind.name) + ", " + content.name + ", " +
                                         std::to_string(size.width) + " x " +
                                         std::to_string(size.from) + " to " +
                                         std::to_string(size.to);
                // Depth, pitch and colour type are taken from the library's result rather than
                // from the input, and they are checked first because the byte comparison means
                // little if the layouts differ.
                ASSERT_EQ(image.GetHeight(), static_cast<unsigned>(size.to)) << what;
                ASSERT_EQ(image.GetBpp(), FreeImage_GetBPP(library)) << what;
                ASSERT_EQ(image.GetPitch(), FreeImage_GetPitch(library)) << what;
                EXPECT_EQ(image.GetColorType(), FreeImage_GetColorType(library)) << what;
                // Copied out before the bitmap is unloaded, because its bits are gone after that.
                // The range spans the full pitch, so filler bytes must agree too.
                const std::vector<unsigned char> expected(
                    FreeImage_GetBits(library),
                    FreeImage_GetBits(library) + size_t(FreeImage_GetPitch(library)) * size.to);
                FreeImage_Unload(library);
                EXPECT_EQ(AllBytes(image), expected) << what;
            }
        }
    }
}

// The bytes travel but the palette does not: a min-is-white source arrives as min-is-black, so the
// same bytes then stand for the opposite greys. The destination's former size and depth are
// replaced.
TEST(ImageGeometry, CopyToCarriesPixelBytesWithTheDefaultPalette)
{
    const xImage source = MinIsWhite(8, 3, Pattern);
    xImage copy = Uniform(2, 2, 24, 9);
    ASSERT_TRUE(source.CopyTo(&copy, true));
    EXPECT_EQ(copy.GetWidth(), 8u);
    EXPECT_EQ(copy.GetBpp(), 8u);
    EXPECT_EQ(AllBytes(copy), AllBytes(source));
    EXPECT_EQ(copy.GetColorType(), FIC_MINISBLACK);

    xImage blank;
    // Without the pixel copy the destination still gets a bitmap of the source's data size, with
    // all its bytes zero.
    ASSERT_TRUE(source.CopyTo(&blank, false));
    EXPECT_EQ(AllBytes(blank), std::vector<unsigned char>(source.GetDataSize(), 0));

    EXPECT_FALSE(source.CopyTo(nullptr, true));
}

// Copying nothing counts as success and must not clear what the destination already holds.
TEST(ImageGeometry, CopyOfAnEmptyImageLeavesTheDestination)
{
    const xImage empty;
    xImage dest = Uniform(4, 4, 8, 5);
    EXPECT_TRUE(empty.CopyTo(&dest, true));
    EXPECT_EQ(Rows(dest), std::vector<unsigned char>(16, 5));
}

// One shift with the value expected in the uncovered area. Positive dx moves to higher columns and
// positive dy to higher scanlines. The fill is 255 for min-is-black, but 0 for min-is-white and
// for RGB.
struct OffsetCase {
    const char* name;
    int bpp;
    bool minIsWhite;
    int dx, dy;
    unsigned char fill;
};

class ImageOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(ImageOffset, ShiftsAndFillsByColourType)
{
    const OffsetCase c = GetParam();
    const int w = 8;
    const int h = 5;
    const int bytes = c.bpp / 8;
    xImage image = c.minIsWhite ? MinIsWhite(w, h, Pattern) : Filled(w, h, c.bpp, Pattern);
    ASSERT_TRUE(image.Offset(c.dx, c.dy));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Works back from the new place to the old one in 64 bits, since x - INT_MIN doesn't
            // fit an int. For a dy of 2, scanline 0 gives sy = -2 and is filled, and scanline 2
            // gets old scanline 0.
            const int64_t sx = int64_t {x} - c.dx;
            const int64_t sy = int64_t {y} - c.dy;
            const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
            for (int b = 0; b < bytes; ++b) {
                // Pattern is evaluated only for places inside the picture, so the narrowing back
                // to int sees values from 0 to 7 and 0 to 4 at most.
                const unsigned char want =
                    inside ? Pattern(static_cast<int>(sx) * bytes + b, static_cast<int>(sy))
                           : c.fill;
                ASSERT_EQ(image.GetScanLine(y)[x * bytes + b], want) << x << "," << y;
            }
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Shifts, ImageOffset,
    testing::Values(OffsetCase{"DownTwoMinIsBlack", 8, false, 0, 2, 255},
                    OffsetCase{"LeftUpMinIsBlack", 8, false, -3, -1, 255},
                    OffsetCase{"RgbFillsBlack", 24, false, 2, -1, 0},
                    OffsetCase{"MinIsWhiteFillsZero", 8, true, 1, 1, 0},
                    OffsetCase{"BeyondTheWidth", 8, false, 10, 0, 255},
                    OffsetCase{"FarLeft", 24, false, INT_MIN, 0, 0}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });
// clang-format on

TEST(ImageGeometry, OffsetRefusesOneBitAndEmptyImages)
{
    // A refused shift must leave the packed bits untouched, and an empty picture is refused as
    // well.
    xImage bits = Filled(16, 2, 1, Pattern);
    const std::vector<unsigned char> before = AllBytes(bits);
    EXPECT_FALSE(bits.Offset(1, 1));
    EXPECT_EQ(AllBytes(bits), before);
    xImage empty;
    EXPECT_FALSE(empty.Offset(1, 1));
}

// The rectangle is inclusive on all four sides. A picture without ink gives an inverted one, with
// left and top at the last column and scanline and right and bottom at 0, which differs from the
// four zeroes of an empty picture.
TEST(ImageGeometry, ValidRectOfEmptyBlankAndInkedPictures)
{
    struct Case {
        const char* name;
        std::function<xImage()> make;
        bool blackBackground;
        tagXRECT want;
    };
    // clang-format off
    const Case cases[] = {
        {"Empty", [] { return xImage(); }, false, {0, 0, 0, 0}},
        {"BlankCard", [] { return Uniform(656, 1016, 8, 255); }, false, {655, 1015, 0, 0}},
        {"BlankBlackPlane", [] { return Uniform(40, 30, 8, 0); }, true, {39, 29, 0, 0}},
        {"GreyInk",
         [] {
             // Grey 200 already counts as ink on white. The two dots lie at opposite corners of
             // the expected rectangle, (3, 2) and (10, 7).
             return Grey(16, 9, [](int x, int y) {
                 return (x == 3 && y == 2) || (x == 10 && y == 7) ? 200 : 255;
             });
         },
         false, {3, 2, 10, 7}},
        {"OneRgbChannel",
         [] { return Filled(8, 4, 24, [](int b, int y) { return b == 16 && y == 1 ? 254 : 255; }); },
         false, {5, 1, 5, 1}},
        {"InkOnBlack",
         [] {
             // The sides come from different dots: left 1 and bottom 4 from the first, top 0 and
             // right 6 from the second.
             return Grey(8, 6, [](int x, int y) {
                 return (x == 1 && y == 4) || (x == 6 && y == 0) ? 255 : 0;
             });
         },
         true, {1, 0, 6, 4}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const tagXRECT r = c.make().GetValidRect(c.blackBackground);
        EXPECT_EQ(r.left, c.want.left) << c.name;
        EXPECT_EQ(r.top, c.want.top) << c.name;
        EXPECT_EQ(r.right, c.want.right) << c.name;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.name;
    }
}

// Zero for both lengths asks for the picture's own size. 1012 bits need 127 bytes, while scanlines
// are padded to 128, so one filler byte per row must be dropped.
TEST(ImageGeometry, ExtractValidBytesPacksOneBitRowsWithoutFiller)
{
    const xImage mask = Filled(1012, 640, 1, Pattern);
    ASSERT_EQ(mask.GetPitch(), 128u);
    std::vector<unsigned char> out;
    ASSERT_TRUE(mask.ExtractValidBytes(out, 0, 0));
    ASSERT_EQ(out.size(), 127u * 640u);
    for (int y = 0; y < 640; ++y) {
        ASSERT_TRUE(
            std::equal(out.begin() + 127 * y, out.begin() + 127 * (y + 1), mask.GetScanLine(y)))
            << "row " << y;
    }
}

// The old content of the vector is replaced, not appended to: ten bytes from each of four rows
// give exactly 40.
TEST(ImageGeometry, ExtractValidBytesTakesGivenLengthsAndClampsTheRowCount)
{
    const xImage image = Grey(12, 6, Pattern);
    std::vector<unsigned char> out {1, 2, 3};
    ASSERT_TRUE(image.ExtractValidBytes(out, 10, 4));
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(out[10 * 3 + 9], Pattern(9, 3));

    // The picture has 6 rows, so a request for 99 returns those 6 and still succeeds.
    ASSERT_TRUE(image.ExtractValidBytes(out, 12, 99));
    EXPECT_EQ(out, Rows(image));

    // Too long a row is an error, unlike too many rows: 13 bytes from a 12-byte row fail, and a
    // failed call leaves the vector as it was.
    const std::vector<unsigned char> kept = out;
    EXPECT_FALSE(image.ExtractValidBytes(out, 13, 1));
    EXPECT_FALSE(xImage().ExtractValidBytes(out, 0, 0));
    EXPECT_EQ(out, kept);
}

} // namespace
