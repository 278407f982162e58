// xImage halftoning: the four line screens, the ordered dither, the library's
// dithers and the thresholds.
#include "Image/ScreenTables.h"
#include "ImageTestUtil.h"

#include <map>

using namespace image_test;

namespace {

// Gathers one row over a single period as whole numbers, so that it can be compared with a literal
// list.
std::vector<int> Row(const ScreenTable& table, int row)
{
    std::vector<int> levels;
    for (int c = 0; c < table.columns; ++c) {
        levels.push_back(static_cast<int>(table.Level(row, c)));
    }
    return levels;
}

TEST(ScreenTables, PeriodsDivisorsAndBiases)
{
    struct Shape {
        int columns, rows, divisor, bias;
    };
    // Listed in mode order. Each divisor is one more than the highest level of its screen, such as
    // 16 for levels up to 15 and 45 for levels up to 44.
    const Shape shapes[] = {{15, 15, 16, 0}, {11, 22, 23, 1}, {11, 44, 45, 0}, {35, 35, 36, 0}};
    for (int mode = 0; mode < 4; ++mode) {
        const ScreenTable& t = kScreenTables[mode];
        EXPECT_EQ(t.columns, shapes[mode].columns) << mode;
        EXPECT_EQ(t.rows, shapes[mode].rows) << mode;
        EXPECT_EQ(t.divisor, shapes[mode].divisor) << mode;
        EXPECT_EQ(t.bias, shapes[mode].bias) << mode;
    }
}

// Spot checks of the level order within a row, which the counts in the next test can't see: two
// levels that changed places would leave those counts the same.
TEST(ScreenTables, ReferenceRows)
{
    EXPECT_EQ(Row(kScreenTables[0], 1),
              (std::vector<int> {15, 8, 13, 2, 14, 7, 12, 1, 6, 5, 4, 10, 9, 11, 3}));
    EXPECT_EQ(Row(kScreenTables[1], 2),
              (std::vector<int> {14, 22, 6, 11, 15, 8, 10, 2, 18, 19, 4}));
    EXPECT_EQ(Row(kScreenTables[2], 4),
              (std::vector<int> {23, 30, 25, 3, 8, 1, 21, 15, 34, 43, 38}));
    // Only the first 9 of the 35 columns are compared for this screen.
    const std::vector<int> mode3 = Row(kScreenTables[3], 1);
    EXPECT_EQ(std::vector<int>(mode3.begin(), mode3.begin() + 9),
              (std::vector<int> {4, 22, 27, 28, 23, 10, 2, 9, 14}));
}

// Counts how often each level occurs in one full period. The expected counts add up to the cells
// of the screen: for mode 2, 42 levels 11 times plus level 16 22 times make 484, which is 11 x 44.
TEST(ScreenTables, EveryLevelOccursAsOftenAsTheScreenNeeds)
{
    struct Expect {
        int first, last, times;
        std::map<int, int> exceptions; // level -> count, 0 for absent
    };
    // clang-format off
    const Expect expects[] = {
        {1, 15, 15, {}},
        {1, 22, 11, {}},
        {1, 44, 11, {{4, 0}, {16, 22}}},
        {0, 35, 35, {{1, 0}}},
    };
    // clang-format on
    for (int mode = 0; mode < 4; ++mode) {
        const ScreenTable& t = kScreenTables[mode];
        std::map<int, int> counts;
        for (int r = 0; r < t.rows; ++r) {
            for (int c = 0; c < t.columns; ++c) {
                const double level = t.Level(r, c);
                // A level with a fraction would be cut to the whole number below it and counted
                // there unnoticed, so it is caught before the cast.
                ASSERT_EQ(level, static_cast<int>(level));
                ++counts[static_cast<int>(level)];
            }
        }
        std::map<int, int> want;
        for (int level = expects[mode].first; level <= expects[mode].last; ++level) {
            want[level] = expects[mode].times;
        }
        for (const auto& [level, times] : expects[mode].exceptions) {
            // An absent level has no entry in the counts, so it must be erased here. An entry with
            // a count of 0 would make the maps differ.
            if (times == 0) {
                want.erase(level);
            } else {
                want[level] = times;
            }
        }
        EXPECT_EQ(counts, want) << "mode " << mode;
    }
}

// One screen cell, the grey laid over it and the expected dot, where 0 prints and 255 stays white.
// Several cases come in pairs one grey step apart, to fix the exact edge: 244 prints and 245
// doesn't at the same cell of mode 2.
struct DotCase {
    const char* name;
    int mode;
    int column;
    int scanline;
    unsigned char value;
    unsigned char result;
};

class ImageOrderDither : public testing::TestWithParam<DotCase> {};

// The picture is one even grey, so the result at a place depends on its screen cell alone.
TEST_P(ImageOrderDither, ComparesEachPixelWithItsScreenCell)
{
    const DotCase c = GetParam();
    xImage image = Uniform(80, 96, 8, c.value);
    ASSERT_TRUE(image.OrderDitherByte(c.mode));
    EXPECT_EQ(At(image, c.column, c.scanline), c.result);
    // The screen repeats with its periods.
    const ScreenTable& t = kScreenTables[c.mode];
    // One period further in both directions must give the same dot. The picture is large enough
    // for each case: the furthest places are column 19 + 35 = 54 of 80 and scanline 3 + 44 = 47 of
    // 96.
    EXPECT_EQ(At(image, c.column + t.columns, c.scanline + t.rows), c.result);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cells, ImageOrderDither,
    testing::Values(DotCase{"Mode0LowLevelLeavesWhite", 0, 3, 0, 128, 255},
                    DotCase{"Mode0HighLevelPrints", 0, 11, 0, 128, 0},
                    DotCase{"Mode1BiasMakesZeroThreshold", 1, 4, 1, 1, 255},
                    DotCase{"Mode1BlackStillPrints", 1, 4, 1, 0, 0},
                    DotCase{"Mode2From245NeverPrints", 2, 9, 3, 245, 255},
                    DotCase{"Mode2Below245Prints", 2, 9, 3, 244, 0},
                    DotCase{"Mode3ZeroLevelAnyGreyIsWhite", 3, 5, 0, 1, 255},
                    DotCase{"Mode3ZeroLevelBlackPrints", 3, 5, 0, 0, 0},
                    DotCase{"Mode3TopLevel244Prints", 3, 19, 0, 244, 0}),
    [](const testing::TestParamInfo<DotCase>& info) { return info.param.name; });
// clang-format on

TEST(ImageOrderDither, WhiteAndNearWhiteNeverPrintBlackAlwaysDoes)
{
    for (int mode = 0; mode < 4; ++mode) {
        // 72 x 88 pixels hold at least two full periods of each screen, as 2 x 35 is 70 and 2 x 44
        // is 88, so no cell is left out. The plus sign in the message prints the grey as a number
        // instead of a character.
        for (unsigned char v : {245, 255}) {
            xImage image = Uniform(72, 88, 8, v);
            ASSERT_TRUE(image.OrderDitherByte(mode));
            EXPECT_EQ(Rows(image), std::vector<unsigned char>(72 * 88, 255)) << mode << " " << +v;
        }
        xImage black = Uniform(72, 88, 8, 0);
        ASSERT_TRUE(black.OrderDitherByte(mode));
        EXPECT_EQ(Rows(black), std::vector<unsigned char>(72 * 88, 0)) << mode;
    }
}

// A 24-bit page comes out with 8 bits per pixel and the same size, which is why 200 bytes are
// expected for 20 x 10.
TEST(ImageOrderDither, ColourPicturesAreMadeGreyFirst)
{
    xImage page = Uniform(20, 10, 24, 255);
    ASSERT_TRUE(page.OrderDitherByte(0));
    EXPECT_EQ(page.GetBpp(), 8u);
    EXPECT_EQ(page.GetWidth(), 20u);
    EXPECT_EQ(Rows(page), std::vector<unsigned char>(200, 255));
}

// The page is still 24-bit after a refused mode, so a failed call must not leave it converted to
// grey.
TEST(ImageOrderDither, RefusesEmptyImagesAndUnknownModes)
{
    xImage empty;
    EXPECT_FALSE(empty.OrderDitherByte(0));
    xImage page = Uniform(8, 2, 24, 9);
    EXPECT_FALSE(page.OrderDitherByte(4));
    EXPECT_FALSE(page.OrderDitherByte(-1));
    EXPECT_EQ(page.GetBpp(), 24u);
}

// Covers the range up to 255, unlike a pattern cut at 251, and puts greys on both sides of the
// threshold in each picture that uses it.
unsigned char Ramp(int x, int y) { return static_cast<unsigned char>((x * 3 + y * 17) % 256); }

// Only depth and width are checked here, since the dots that methods 0 and 1 place are the
// library's own affair.
TEST(ImageDither, LibraryMethodsGiveOneBitPictures)
{
    for (int method : {0, 1, 2}) {
        xImage image = Grey(64, 32, Ramp);
        ASSERT_TRUE(image.Dither(method)) << method;
        EXPECT_EQ(image.GetBpp(), 1u);
        EXPECT_EQ(image.GetWidth(), 64u);
    }
}

TEST(ImageDither, MethodTwoIsTheThresholdAt128AndLogsTheSize)
{
    // Must exist before the dither call, or the size message would be written before anything
    // captures it.
    LogCapture log;
    xImage dithered = Grey(64, 32, Ramp);
    xImage thresholded = Grey(64, 32, Ramp);
    ASSERT_TRUE(dithered.Dither(2));
    ASSERT_TRUE(thresholded.Thresdhold(128));
    EXPECT_EQ(Rows(dithered), Rows(thresholded));
    // 40-byte header, two palette entries, 32 rows of 8 bytes.
    EXPECT_NE(log.text().find("LOG_DEBUG Size of image after dither: 304, width: 64, height: 32, "
                              "pitch: 8 ximage_halftone.cpp:"),
              std::string::npos)
        << log.text();
}

// Method 3 is the first number past the known ones. The picture is compared with a freshly made
// twin to show that it was neither converted nor altered.
TEST(ImageDither, UnknownMethodAndEmptyImageFail)
{
    xImage image = Grey(16, 4, Ramp);
    EXPECT_FALSE(image.Dither(3));
    EXPECT_EQ(image.GetBpp(), 8u);
    EXPECT_EQ(Rows(image), Rows(Grey(16, 4, Ramp)));
    xImage empty;
    EXPECT_FALSE(empty.Dither(0));
}

// A grey equal to the threshold turns black: with 55, the value 55 gives 0 and 56 gives 255. The
// result stays at 8 bits, and a colour page is reduced to 8 bits on the way.
TEST(ImageThreshold, EightBitThresholdIsStrictlyAbove)
{
    xImage image = Grey(4, 1, [](int x, int) {
        return std::array<unsigned char, 4> {0, 55, 56, 255}[x];
    });
    ASSERT_TRUE(image.Thresdhold8Bits(55));
    EXPECT_EQ(Rows(image), (std::vector<unsigned char> {0, 0, 255, 255}));

    xImage page = Uniform(4, 2, 24, 200);
    ASSERT_TRUE(page.Thresdhold8Bits(55));
    EXPECT_EQ(page.GetBpp(), 8u);
    EXPECT_EQ(Rows(page), std::vector<unsigned char>(8, 255));

    xImage empty;
    EXPECT_FALSE(empty.Thresdhold8Bits(55));
}

// Here a grey equal to the threshold turns white, the opposite of the 8-bit threshold: 54 gives
// bit 0 and 55 gives bit 1. The ramp puts each of the 256 levels in its own column, so the edge is
// checked exactly.
TEST(ImageThreshold, LibraryThresholdMakesLevelsBelowItBlack)
{
    xImage ramp = Grey(256, 1, [](int x, int) { return static_cast<unsigned char>(x); });
    ASSERT_TRUE(ramp.Thresdhold(55));
    ASSERT_EQ(ramp.GetBpp(), 1u);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(BitAt(ramp, x, 0), x >= 55 ? 1 : 0) << x;
    }
    xImage empty;
    EXPECT_FALSE(empty.Thresdhold(55));
}

} // namespace
