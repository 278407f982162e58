// xImage colour work: byte order, ICC conversion, grey, inversion and the
// black and yellow, magenta, cyan separation.
#include "ImageTestUtil.h"

#include <lcms2.h>

#include <filesystem>
#include <memory>

#include "Image/IccIdentity.h"
#include "Image/LcmsHandles.h"

using namespace image_test;

namespace {

std::string DataFile(const char* name)
{
    return std::string(KELVO_BUILD_DIR) + "/kelvo-test-data/k210c_driver/bin/" + name;
}

// The profiles the driver installs: the printer's is neutral until a measured
// one takes its place.
std::string InstalledFile(const char* name)
{
    return std::string(KELVO_BUILD_DIR) + "/kelvo-data/k210c_driver/bin/" + name;
}

// For a 24-bit page x counts bytes, not pixels, so row 0 starts 0, 5, 10 and row 1 starts 11, 16,
// 21. The first and third byte of a pixel therefore differ, and a swapped byte order shows up in a
// comparison.
unsigned char Pattern(int x, int y) { return static_cast<unsigned char>((x * 5 + y * 11) % 256); }

// One pixel of a 24-bit page, given as its three stored bytes.
xImage RgbPixels(int width, int height, std::vector<std::array<unsigned char, 3>> pixels)
{
    // The callback receives a byte offset b within the row, so b / 3 is the pixel and b % 3 the
    // byte in it. With width 4, b = 7 and y = 1 give pixel 1 * 4 + 2 = 6, byte 1. The vector must
    // hold width * height entries, since the index is not checked.
    return Filled(width, height, 24, [&](int b, int y) {
        return pixels[static_cast<size_t>(y * width + b / 3)][b % 3];
    });
}

TEST(ImageColor, ConvertRgbAndBgrSwapsFirstAndThirdByteAndUndoesItself)
{
    // Four pixels make 12 bytes a row, so three rows give 36 bytes and the loop below can step
    // through whole pixels.
    xImage page = Filled(4, 3, 24, Pattern);
    const std::vector<unsigned char> before = Rows(page);
    ASSERT_TRUE(page.ConvertRgbAndBgr());
    const std::vector<unsigned char> swapped = Rows(page);
    // The first pixel 0, 5, 10 has to become 10, 5, 0. The middle byte is checked as well, so a
    // shift of the bytes does not pass as a swap.
    for (size_t i = 0; i < before.size(); i += 3) {
        EXPECT_EQ(swapped[i], before[i + 2]);
        EXPECT_EQ(swapped[i + 1], before[i + 1]);
        EXPECT_EQ(swapped[i + 2], before[i]);
    }
    ASSERT_TRUE(page.ConvertRgbAndBgr());
    EXPECT_EQ(Rows(page), before);
}

TEST(ImageColor, ConvertRgbAndBgrRefusesGreyAndEmptyPages)
{
    // A grey page has one byte per pixel and so nothing to exchange. The bytes are compared with a
    // freshly built page to show that the refusal came before any write.
    xImage grey = Grey(4, 2, Pattern);
    EXPECT_FALSE(grey.ConvertRgbAndBgr());
    EXPECT_EQ(Rows(grey), Rows(Grey(4, 2, Pattern)));
    xImage empty;
    EXPECT_FALSE(empty.ConvertRgbAndBgr());
}

TEST(ImageColor, ColorTransformConvertsThroughThePrinterProfile)
{
    LogCapture log;
    xImage page = Filled(8, 4, 24, Pattern);
    const std::vector<unsigned char> before = Rows(page);
    ASSERT_TRUE(page.ColorTransform(DataFile("sRGB.icc").c_str(), DataFile("cms.icc").c_str()));
    const std::vector<unsigned char> after = Rows(page);
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        // Bytes are promoted to int before the subtraction, so the difference can be negative and
        // needs the absolute value. The comparison then adds 0 or 1 to the count.
        moved += std::abs(after[i] - before[i]) > 4;
    }
    // The page has 8 * 4 * 3 = 96 bytes, so at least 49 must move by more than 4. That limit lies
    // above the tolerance of 2 used for sRGB to sRGB, so rounding alone cannot satisfy it.
    EXPECT_GT(moved, static_cast<int>(before.size()) / 2);

    // sRGB to sRGB keeps the colours within rounding.
    xImage same = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(same.ColorTransform(DataFile("sRGB.icc").c_str(), DataFile("sRGB.icc").c_str()));
    const std::vector<unsigned char> kept = Rows(same);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(kept[i], before[i], 2) << i;
    }
    // One capture covers both conversions, so an error logged by either of them fails here.
    EXPECT_EQ(log.text().find("LOG_ERROR"), std::string::npos);
}

TEST(ImageColor, ColorTransformRefusesWithoutOpeningAnyProfile)
{
    LogCapture log;
    // The path names a profile that the test above converts with, so a refusal here comes from the
    // page or the null argument and not from a file that cannot be opened.
    const std::string srgb = DataFile("sRGB.icc");
    xImage grey = Grey(4, 2, Pattern);
    EXPECT_FALSE(grey.ColorTransform(srgb.c_str(), srgb.c_str()));
    xImage page = Filled(4, 2, 24, Pattern);
    EXPECT_FALSE(page.ColorTransform(nullptr, srgb.c_str()));
    EXPECT_FALSE(page.ColorTransform(srgb.c_str(), nullptr));
    EXPECT_FALSE(xImage().ColorTransform(srgb.c_str(), srgb.c_str()));
    EXPECT_EQ(Rows(page), Rows(Filled(4, 2, 24, Pattern)));
    // These refusals are silent, unlike the failures in the next test, which log a line for the
    // profile or the transform that failed.
    EXPECT_EQ(log.text().find("LOG_ERROR"), std::string::npos);
}

TEST(ImageColor, ColorTransformLogsEachFailureAndKeepsThePage)
{
    TempDir dir;
    // The grey profile is a valid file that opens, which moves the failure on to the creation of
    // the transform. It has to be written before the handle is closed, and both the handle and the
    // curve are released by hand.
    const std::string grayProfile = dir.file("gray.icc");
    {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        ASSERT_TRUE(cmsSaveProfileToFile(gray, grayProfile.c_str()));
        cmsCloseProfile(gray);
        cmsFreeToneCurve(gamma);
    }
    const std::string srgb = DataFile("sRGB.icc");
    const std::string missing = dir.file("missing.icc");
    // The log must contain line and must not contain absent. The second text proves how far the
    // call got: in the first case both files are missing, yet only the input may be named, so the
    // output was not tried after the input failed. In the third both profiles open, so no open
    // error may appear.
    struct Case {
        std::string input;
        std::string output;
        std::string line;
        std::string absent;
    };
    // clang-format off
    const Case cases[] = {
        {missing, dir.file("other.icc"), "LOG_ERROR OpenProfileFromFile " + missing + " failed",
         "other.icc"},
        {srgb, missing, "LOG_ERROR OpenProfileFromFile " + missing + " failed", srgb},
        {srgb, grayProfile, "LOG_ERROR cmsCreateTransform failed", "OpenProfileFromFile"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new capture for each case keeps the text of an earlier failure from satisfying the
        // search for this one.
        LogCapture log;
        xImage page = Filled(4, 2, 24, Pattern);
        EXPECT_FALSE(page.ColorTransform(c.input.c_str(), c.output.c_str()));
        EXPECT_EQ(Rows(page), Rows(Filled(4, 2, 24, Pattern)));
        const std::string text = log.text();
        // The source file name is part of the expected text, but the search ends at the colon, so
        // the line number that follows is free to change.
        EXPECT_NE(text.find(c.line + " ximage_color.cpp:"), std::string::npos) << text;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
}

// The transform is kept from page to page, but a profile file that changed
// between two pages is read again.
TEST(ImageColor, ColorTransformFollowsAProfileFileThatChanged)
{
    TempDir dir;
    // The path stays the same through the whole test while the contents change, so a transform
    // remembered by file name alone would give stale colours in the second half.
    const std::string output = dir.file("out.icc");
    std::filesystem::copy_file(DataFile("cms.icc"), output);
    xImage printer = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(printer.ColorTransform(DataFile("sRGB.icc").c_str(), output.c_str()));
    xImage again = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(again.ColorTransform(DataFile("sRGB.icc").c_str(), output.c_str()));
    // The second page must get the same colours, whether its transform was kept or built again.
    EXPECT_EQ(Rows(again), Rows(printer));

    // Without overwrite_existing the copy would fail, because the file from the first half is
    // still there.
    std::filesystem::copy_file(DataFile("sRGB.icc"), output,
                               std::filesystem::copy_options::overwrite_existing);
    xImage same = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(same.ColorTransform(DataFile("sRGB.icc").c_str(), output.c_str()));
    xImage identity = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(
        identity.ColorTransform(DataFile("sRGB.icc").c_str(), DataFile("sRGB.icc").c_str()));
    // The copied file now has to act like the sRGB profile it was copied from.
    EXPECT_EQ(Rows(same), Rows(identity));
    // This shows that the two output profiles give different colours for this page, so the
    // equality above could not have come from the old transform.
    EXPECT_NE(Rows(same), Rows(printer));
}

TEST(ImageColor, ToGrayTurnsTwoLevelPicturesIntoBlackAndWhiteBytes)
{
    // Eight one-bit pixels fit in one byte, with the leftmost pixel in the top bit. The bits 1, 0,
    // 1 therefore become 255, 0, 255 and the remaining five become 0.
    xImage bits = Filled(8, 1, 1, [](int, int) { return 0b10100000; });
    ASSERT_TRUE(bits.ToGray());
    EXPECT_EQ(bits.GetBpp(), 8u);
    EXPECT_EQ(Rows(bits), (std::vector<unsigned char> {255, 0, 255, 0, 0, 0, 0, 0}));
    xImage empty;
    EXPECT_FALSE(empty.ToGray());
}

// A one-bit picture (the halftoned black panel, a one-bit mask) turns grey
// as the image library's own conversion turns it: the same bytes and the same
// colour type, whatever its width and palette.
TEST(ImageColor, ToGrayOfOneBitPicturesGivesTheLibrarysConversion)
{
    // The entries zero and one are the colours of a cleared and a set bit. The third palette is
    // neither black and white nor its reverse, so a conversion that assumes one of those two would
    // differ from the library in bytes or colour type.
    struct Palette {
        const char* name;
        RGBQUAD zero;
        RGBQUAD one;
    };
    const Palette palettes[] = {{"MinIsBlack", {0, 0, 0, 0}, {255, 255, 255, 0}},
                                {"MinIsWhite", {255, 255, 255, 0}, {0, 0, 0, 0}},
                                {"Colours", {10, 200, 30, 0}, {250, 5, 90, 0}}};
    for (const Palette& palette : palettes) {
        // The widths lie on both sides of byte borders: 7, 8 and 9 bits take 1, 1 and 2 bytes, and
        // 656 bits fill 82 bytes exactly while 657 need one more. Several of them also leave
        // filler at the end of the 8-bit rows.
        for (int width : {1, 7, 8, 9, 31, 656, 657}) {
            TempDir dir;
            FIBITMAP* bits = FreeImage_Allocate(width, 5, 1);
            ASSERT_NE(bits, nullptr);
            FreeImage_GetPalette(bits)[0] = palette.zero;
            FreeImage_GetPalette(bits)[1] = palette.one;
            for (int y = 0; y < 5; ++y) {
                BYTE* row = FreeImage_GetScanLine(bits, y);
                // GetLine counts the bytes that hold pixels, without the row filler. At width 9 it
                // is 2, so the 7 unused bits of the second byte are set to a pattern too and must
                // not leak into the result.
                for (unsigned i = 0; i < FreeImage_GetLine(bits); ++i)
                    row[i] = static_cast<BYTE>(i * 37 + y * 101 + 0x5A);
            }
            // Both conversions start from the same saved file, so any effect of writing and
            // reading the bitmap is common to them and only the conversion to grey is compared.
            const std::string path = dir.file("bits.bmp");
            ASSERT_TRUE(FreeImage_Save(FIF_BMP, bits, path.c_str(), 0));
            FreeImage_Unload(bits);
            FIBITMAP* loaded = FreeImage_Load(FIF_BMP, path.c_str(), 0);
            ASSERT_NE(loaded, nullptr);
            FIBITMAP* library = FreeImage_ConvertTo8Bits(loaded);
            FreeImage_Unload(loaded);
            ASSERT_NE(library, nullptr);
            xImage image;
            ASSERT_TRUE(image.Load(path.c_str(), FIF_BMP, 0));
            ASSERT_TRUE(image.ToGray());
            EXPECT_EQ(image.GetColorType(), FreeImage_GetColorType(library))
                << palette.name << ", width " << width;
            // The range covers pitch times 5 rows, filler included, and is compared with AllBytes
            // of the image. The copy has to be made before the library's bitmap is unloaded.
            const std::vector<unsigned char> expected(FreeImage_GetBits(library),
                                                      FreeImage_GetBits(library) +
                                                          size_t(FreeImage_GetPitch(library)) * 5);
            FreeImage_Unload(library);
            EXPECT_EQ(AllBytes(image), expected) << palette.name << ", width " << width;
        }
    }
}

TEST(ImageColor, InvertExchangesBlackAndWhite)
{
    // Each value v becomes 255 - v, so 10 turns into 245 and 200 into 55, and not only the two
    // ends are checked.
    xImage grey = Grey(4, 1, [](int x, int) {
        return std::array<unsigned char, 4> {0, 10, 200, 255}[x];
    });
    ASSERT_TRUE(grey.Invert());
    EXPECT_EQ(Rows(grey), (std::vector<unsigned char> {255, 245, 55, 0}));
    xImage empty;
    EXPECT_FALSE(empty.Invert());
}

// The two kinds of mask read the same byte in opposite ways: black is 0 in a MinIsBlack mask and
// 255 in a MinIsWhite one. None passes a null mask, which admits black everywhere.
enum class MaskKind { None, MinIsBlack, MinIsWhite };

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. maskValue is the stored byte, before the kind of mask gives it a meaning, and has
// no effect with None.
struct BlackCase {
    const char* name;
    std::array<unsigned char, 3> pixel;
    MaskKind mask;
    unsigned char maskValue;
    bool movesToBlack;
};

class ImageExtractBlack : public testing::TestWithParam<BlackCase> {};

TEST_P(ImageExtractBlack, MovesPureBlackWhereTheMaskAdmitsIt)
{
    const BlackCase c = GetParam();
    // The pixel under test sits at (2, 1) of a 4 x 2 page of light grey.
    auto pixels = std::vector<std::array<unsigned char, 3>>(8, {200, 200, 200});
    // Index 6 is row 1 times width 4 plus column 2, the same position that maskFn picks out.
    pixels[6] = c.pixel;
    xImage page = RgbPixels(4, 2, pixels);
    // The other mask pixels are mid grey, which admits nothing, and the page is not black there
    // anyway. Only the pixel under test can move.
    const auto maskFn = [&](int x, int y) -> unsigned char {
        return x == 2 && y == 1 ? c.maskValue : 128;
    };
    xImage mask;
    if (c.mask == MaskKind::MinIsBlack) {
        mask = Grey(4, 2, maskFn);
    } else if (c.mask == MaskKind::MinIsWhite) {
        mask = MinIsWhite(4, 2, maskFn);
    }
    xImage black;
    ASSERT_TRUE(page.ExtractBlack(c.mask == MaskKind::None ? nullptr : &mask, &black));
    ASSERT_EQ(black.GetWidth(), 4u);
    ASSERT_EQ(black.GetBpp(), 8u);

    // A moved pixel has two effects: full ink, 255, in the black plane and white on the page, so a
    // later colour split puts no ink there. When nothing moves, the plane stays 0 and the page
    // keeps its bytes, even for the near black 0, 0, 1.
    std::vector<unsigned char> plane(8, 0);
    if (c.movesToBlack) {
        plane[6] = 255;
        pixels[6] = {255, 255, 255};
    }
    EXPECT_EQ(Rows(black), plane);
    EXPECT_EQ(Rows(page), Rows(RgbPixels(4, 2, pixels)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pixels, ImageExtractBlack,
    testing::Values(BlackCase{"PureBlackNoMask", {0, 0, 0}, MaskKind::None, 0, true},
                    BlackCase{"NearBlackStays", {0, 0, 1}, MaskKind::None, 0, false},
                    BlackCase{"MinIsBlackMaskBlack", {0, 0, 0}, MaskKind::MinIsBlack, 0, true},
                    BlackCase{"MinIsBlackMaskWhite", {0, 0, 0}, MaskKind::MinIsBlack, 255, false},
                    BlackCase{"MinIsBlackMaskGrey", {0, 0, 0}, MaskKind::MinIsBlack, 1, false},
                    BlackCase{"MinIsWhiteMaskBlack", {0, 0, 0}, MaskKind::MinIsWhite, 255, true},
                    BlackCase{"MinIsWhiteMaskWhite", {0, 0, 0}, MaskKind::MinIsWhite, 0, false}),
    [](const testing::TestParamInfo<BlackCase>& info) { return info.param.name; });
// clang-format on

TEST(ImageColor, ExtractBlackOnAGreyPage)
{
    // Only the exact value 0 counts as black. The pixel at x = 1 gives 255 in the plane and turns
    // white on the page, while its neighbours of value 1 stay.
    xImage page = Grey(4, 1, [](int x, int) { return x == 1 ? 0 : 1; });
    xImage black;
    ASSERT_TRUE(page.ExtractBlack(nullptr, &black));
    EXPECT_EQ(Rows(black), (std::vector<unsigned char> {0, 255, 0, 0}));
    EXPECT_EQ(Rows(page), (std::vector<unsigned char> {1, 255, 1, 1}));
}

TEST(ImageColor, ExtractBlackRefusesUnusableMasksAndPlanes)
{
    const xImage page = Uniform(4, 2, 24, 0);
    const xImage wrongSize = Uniform(4, 3, 8, 0);
    const xImage rgbMask = Uniform(4, 2, 24, 0);
    const xImage emptyMask;
    // The masks fail for one reason each: a row too many, 24 bits instead of 8, and no picture at
    // all. The page is entirely black, so if a mask were ignored instead of refused, both the page
    // and the plane would change.
    for (const xImage* mask : {&wrongSize, &rgbMask, &emptyMask}) {
        xImage copy = Uniform(4, 2, 24, 0);
        xImage black;
        EXPECT_FALSE(copy.ExtractBlack(mask, &black));
        EXPECT_TRUE(black.IsEmpty());
        EXPECT_EQ(AllBytes(copy), AllBytes(page));
    }
    xImage copy = Uniform(4, 2, 24, 0);
    EXPECT_FALSE(copy.ExtractBlack(nullptr, nullptr));
    xImage black;
    EXPECT_FALSE(xImage().ExtractBlack(nullptr, &black));
    // A one-bit page is refused even without a mask. The plane is shared with the call on the
    // empty page above, so the last check covers both refusals.
    xImage bits = Uniform(16, 2, 1, 0);
    EXPECT_FALSE(bits.ExtractBlack(nullptr, &black));
    EXPECT_TRUE(black.IsEmpty());
}

TEST(ImageColor, ExtractYMCTakesTheComplementOfEachByte)
{
    // The stored bytes are blue, green, red, and their complements are yellow, magenta and cyan in
    // that order. The pixel 10, 20, 30 gives 245, 235 and 225, and white gives no ink in any
    // plane.
    const xImage page = RgbPixels(4, 1, {{10, 20, 30}, {0, 0, 0}, {255, 255, 255}, {0, 0, 1}});
    xImage y, m, c;
    ASSERT_TRUE(page.ExtractYMC(&y, &m, &c));
    EXPECT_EQ(Rows(y), (std::vector<unsigned char> {245, 255, 0, 255}));
    EXPECT_EQ(Rows(m), (std::vector<unsigned char> {235, 255, 0, 255}));
    EXPECT_EQ(Rows(c), (std::vector<unsigned char> {225, 255, 0, 254}));
    EXPECT_EQ(y.GetBpp(), 8u);
}

TEST(ImageColor, ExtractYMCRefusesGreyPagesAndMissingPlanes)
{
    xImage y, m, c;
    EXPECT_FALSE(Grey(4, 1, Pattern).ExtractYMC(&y, &m, &c));
    EXPECT_FALSE(xImage().ExtractYMC(&y, &m, &c));
    const xImage page = Uniform(4, 1, 24, 9);
    // The missing plane lies between two valid ones, so a call that filled the planes one after
    // another before noticing it would leave y filled.
    EXPECT_FALSE(page.ExtractYMC(&y, nullptr, &c));
    EXPECT_TRUE(y.IsEmpty());
    EXPECT_TRUE(c.IsEmpty());
}

// The split inside the page's memory gives the planes of the plain split,
// scanline for scanline, and leaves pages with row filler to the plain one.
TEST(ImageColor, SplitYMCInPlaceGivesThePlanesOfExtractYMC)
{
    // The split in place needs rows without filler, and rows are padded to 4 bytes. Width 8 has 24
    // bytes and 12 has 36, both exact, while 6 has 18 bytes padded to 20 and 5 has 15 padded to
    // 16. A width divisible by 4 also gives three planes whose rows need no filler.
    struct Case {
        int width;
        int height;
        bool inPlace;
    };
    for (const Case c :
         {Case {8, 5, true}, Case {12, 3, true}, Case {6, 4, false}, Case {5, 2, false}}) {
        const xImage original = Filled(c.width, c.height, 24, Pattern);
        xImage y, m, c8;
        ASSERT_TRUE(original.ExtractYMC(&y, &m, &c8));

        xImage page = Filled(c.width, c.height, 24, Pattern);
        xImage ys, ms, cs;
        ASSERT_EQ(page.SplitYMCInPlace(&ys, &ms, &cs), c.inPlace) << c.width;
        // A refused page is left whole, so a caller can still hand it to ExtractYMC.
        if (!c.inPlace) {
            EXPECT_EQ(Rows(page), Rows(original));
            EXPECT_TRUE(ms.IsEmpty());
            continue;
        }
        for (const auto& [split, plain] : {std::pair {&ys, &y}, {&ms, &m}, {&cs, &c8}}) {
            EXPECT_EQ(Rows(*split), Rows(*plain)) << c.width;
            // Equal pitch matters to code that walks the planes row by row and takes the two kinds
            // of split as interchangeable.
            EXPECT_EQ(split->GetPitch(), plain->GetPitch());
            EXPECT_EQ(split->GetColorType(), FIC_MINISBLACK);
        }
    }
    xImage y, m, c;
    EXPECT_FALSE(Grey(8, 2, Pattern).SplitYMCInPlace(&y, &m, &c));
    EXPECT_FALSE(xImage().SplitYMCInPlace(&y, &m, &c));
}

// A pair of profiles whose transform keeps every colour is recognised as
// such; a measured printer profile, or one whose curves or primaries differ by
// a little, is not.
TEST(ImageColor, OnlyProfilesOfTheSameColoursMakeAnIdentityTransform)
{
    TempDir dir;
    const std::string gamma = dir.file("gamma.icc");
    const std::string primaries = dir.file("primaries.icc");
    {
        std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> curve(
            cmsBuildGamma(nullptr, 2.2), cmsFreeToneCurve);
        // One curve serves all three channels, and both profiles below share it, so they differ in
        // their primaries only.
        cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
        cmsCIExyYTRIPLE srgb = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        ProfilePtr byCurve(cmsCreateRGBProfile(cmsD50_xyY(), &srgb, curves));
        // Only the x of the red primary changes, from 0.64 to 0.641. The first profile has already
        // been computed from the old value and is not affected by the change.
        srgb.Red.x = 0.641;
        ProfilePtr byPrimaries(cmsCreateRGBProfile(cmsD50_xyY(), &srgb, curves));
        ASSERT_TRUE(cmsSaveProfileToFile(byCurve.get(), gamma.c_str()));
        ASSERT_TRUE(cmsSaveProfileToFile(byPrimaries.get(), primaries.c_str()));
    }
    // An identity needs matching colours, not matching file names: the installed sRGB.icc and
    // cms.icc are two files and still count as one. The pair gamma and primaries tests a small
    // difference in primaries, and the installed sRGB against gamma a different curve.
    struct Case {
        std::string input;
        std::string output;
        bool identity;
    };
    // clang-format off
    const Case cases[] = {
        {InstalledFile("sRGB.icc"), InstalledFile("cms.icc"), true},
        {InstalledFile("sRGB.icc"), InstalledFile("sRGB.icc"), true},
        {gamma, gamma, true},
        {DataFile("sRGB.icc"), DataFile("cms.icc"), false},
        {gamma, primaries, false},
        {InstalledFile("sRGB.icc"), gamma, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        ProfilePtr input(cmsOpenProfileFromFile(c.input.c_str(), "r"));
        ProfilePtr output(cmsOpenProfileFromFile(c.output.c_str(), "r"));
        ASSERT_TRUE(input && output);
        // Input and output use the same three-byte layout, so a transform that keeps the colours
        // also keeps the bytes. The profiles stay open because the check below takes them along
        // with the transform.
        TransformPtr transform(cmsCreateTransform(input.get(), TYPE_BGR_8, output.get(), TYPE_BGR_8,
                                                  INTENT_PERCEPTUAL, 0));
        ASSERT_TRUE(transform);
        EXPECT_EQ(IsIdentityTransform(input.get(), output.get(), transform.get()), c.identity)
            << c.input << " -> " << c.output;
    }
}

// Skipping the installed transform changes no byte: it maps each of the 2^24
// colours to itself, and a page converted with it stays as it was.
TEST(ImageColor, InstalledProfilesKeepEveryColour)
{
    ProfilePtr input(cmsOpenProfileFromFile(InstalledFile("sRGB.icc").c_str(), "r"));
    ProfilePtr output(cmsOpenProfileFromFile(InstalledFile("cms.icc").c_str(), "r"));
    ASSERT_TRUE(input && output);
    TransformPtr transform(cmsCreateTransform(input.get(), TYPE_BGR_8, output.get(), TYPE_BGR_8,
                                              INTENT_PERCEPTUAL, 0));
    ASSERT_TRUE(transform);
    constexpr size_t kColours = size_t {1} << 24;
    // Three bytes for each of 16,777,216 colours make about 50 MB, and the converted copy takes as
    // much again.
    std::vector<unsigned char> colours(3 * kColours);
    for (size_t i = 0; i < kColours; ++i) {
        // The index itself is the colour, its low byte first: i = 0x010203 is stored as 3, 2, 1.
        // The casts drop the higher bits, so each colour occurs exactly once.
        colours[3 * i] = static_cast<unsigned char>(i);
        colours[3 * i + 1] = static_cast<unsigned char>(i >> 8);
        colours[3 * i + 2] = static_cast<unsigned char>(i >> 16);
    }
    std::vector<unsigned char> converted(colours.size());
    // The last argument counts pixels, not bytes, so it is a third of the buffer's size.
    cmsDoTransform(transform.get(), colours.data(), converted.data(), kColours);
    // The vectors are compared as a single truth value, so a failure does not try to print their
    // contents.
    EXPECT_TRUE(converted == colours);

    xImage page = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(
        page.ColorTransform(InstalledFile("sRGB.icc").c_str(), InstalledFile("cms.icc").c_str()));
    EXPECT_EQ(Rows(page), Rows(Filled(8, 4, 24, Pattern)));
}

// A page marked as R, G, B is converted as it stands and keeps its order: the
// same colours as turning it to B, G, R first.
TEST(ImageColor, RasterOrderPageIsConvertedWithoutTurningItsBytes)
{
    // Both pages start with the same bytes. The mark makes this one mean R, G, B, while the other
    // has its bytes exchanged, so the two hold the same colours in different orders.
    xImage raster = Filled(8, 4, 24, Pattern);
    raster.MarkRasterOrder();
    ASSERT_TRUE(raster.ColorTransform(DataFile("sRGB.icc").c_str(), DataFile("cms.icc").c_str()));
    EXPECT_TRUE(raster.InRasterOrder());

    xImage library = Filled(8, 4, 24, Pattern);
    ASSERT_TRUE(library.ConvertRgbAndBgr());
    ASSERT_TRUE(library.ColorTransform(DataFile("sRGB.icc").c_str(), DataFile("cms.icc").c_str()));
    // This shows that the page has moved away from its starting bytes, so the match below is not
    // one of two untouched pages.
    EXPECT_NE(Rows(library), Rows(Filled(8, 4, 24, Pattern)));
    // The converted page is turned only now, because its rows can be compared with the other
    // page's only when both are in the same order. Turning it also clears the mark.
    ASSERT_TRUE(raster.ToLibraryOrder());
    EXPECT_FALSE(raster.InRasterOrder());
    EXPECT_EQ(Rows(raster), Rows(library));
}

// The library's grey conversions read a raster-order page as the same colours
// as the page turned to B, G, R.
TEST(ImageColor, GreyOfARasterOrderPageIsThatOfItsColours)
{
    xImage raster = Filled(8, 2, 24, Pattern);
    raster.MarkRasterOrder();
    xImage library = Filled(8, 2, 24, Pattern);
    ASSERT_TRUE(library.ConvertRgbAndBgr());
    // Red and blue weigh differently in grey, so reading the marked page as B, G, R would give
    // other values. The result has one byte per pixel, and the mark must be gone from it.
    ASSERT_TRUE(raster.ToGray());
    ASSERT_TRUE(library.ToGray());
    EXPECT_EQ(Rows(raster), Rows(library));
    EXPECT_FALSE(raster.InRasterOrder());
}

// The one sweep gives the bytes of the black pass followed by the split, for
// both byte orders, with and without a mask, on pages of even and odd height.
TEST(ImageColor, SeparateInksInPlaceGivesTheBytesOfTheSteps)
{
    // Pure black, almost black, white and colours, with the mask admitting
    // black on every third pixel.
    const auto pixel = [](int x, int y) -> unsigned char {
        // This numbers the pixels and shifts them by 7 from row to row, so the black ones do not
        // line up in columns: pixels 0 and 4 are black in row 0, pixel 1 in row 1. The almost
        // black pixel is 0, 1, 0, which reads the same in both byte orders.
        const int at = x / 3 + y * 7;
        return at % 4 == 0   ? 0
               : at % 4 == 1 ? static_cast<unsigned char>(x % 3 == 1)
                             : Pattern(x, y);
    };
    // Here x counts pixels, since the mask has one byte for each. In row 0 the black pixel 0 is
    // admitted and moves to the black plane, while the black pixel 4 is not and stays in the three
    // colours with full ink.
    const auto admits = [](int x, int y) -> unsigned char { return (x + y) % 3 == 0 ? 0 : 255; };
    struct Case {
        int width;
        int height;
        bool raster;
        bool masked;
    };
    // The card's own size runs the rows through the vector loops.
    for (const Case c :
         {Case {8, 5, false, false}, Case {8, 5, true, true}, Case {12, 1, true, false},
          Case {4, 2, false, true}, Case {16, 9, true, true}, Case {656, 1016, true, false},
          Case {656, 1016, false, true}}) {
        const xImage mask = Grey(c.width, c.height, admits);
        xImage steps = Filled(c.width, c.height, 24, pixel);
        xImage k, y, m, cyan;
        if (c.raster) {
            // The steps see the same colours in the library's order.
            ASSERT_TRUE(steps.ConvertRgbAndBgr());
        }
        // The black pass has to come first: it whitens the pixels it takes, and the split then
        // finds no colour in them. After the split the page's memory belongs to the planes.
        ASSERT_TRUE(steps.ExtractBlack(c.masked ? &mask : nullptr, &k));
        ASSERT_TRUE(steps.SplitYMCInPlace(&y, &m, &cyan));

        xImage page = Filled(c.width, c.height, 24, pixel);
        if (c.raster) {
            page.MarkRasterOrder();
        }
        xImage ks, ys, ms, cs;
        // The sweep asks for the mask a row at a time instead of taking a whole picture. The
        // lambda refers to mask, which must outlive the call.
        const xImage::MaskRows rows = [&](unsigned int y) {
            return mask.GetScanLine(static_cast<int>(y));
        };
        ASSERT_TRUE(page.SeparateInksInPlace(c.masked ? rows : nullptr, 0, &ks, &ys, &ms, &cs));
        for (const auto& [swept, stepped] :
             {std::pair {&ks, &k}, {&ys, &y}, {&ms, &m}, {&cs, &cyan}}) {
            EXPECT_EQ(Rows(*swept), Rows(*stepped)) << c.width << "x" << c.height;
            EXPECT_EQ(swept->GetColorType(), FIC_MINISBLACK);
        }
    }
    // Where the split in place cannot be made nothing changes.
    for (const int width : {6, 5}) {
        xImage page = Filled(width, 3, 24, Pattern);
        xImage k, y, m, c;
        EXPECT_FALSE(page.SeparateInksInPlace(nullptr, 0, &k, &y, &m, &c));
        EXPECT_EQ(Rows(page), Rows(Filled(width, 3, 24, Pattern)));
        EXPECT_TRUE(k.IsEmpty());
    }
}

} // namespace
