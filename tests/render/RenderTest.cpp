// The page renderers on real pages: orientation, centring, half turn, colour
// management and the K210C flip, with their log lines.

#include <lcms2.h>

#include <cstring>

#include "Render/Render210.h"
#include "Render/Render210RW.h"
#include "Render/Render452.h"
#include "Render/Render5820.h"
#include "render/PageTestUtil.h"

namespace kelvo::test {
namespace {

// Cases are shown by name in test listings.
using kelvo::test::PrintTo;

// Position of text in the log, failing the test when it is missing.
size_t logPos(const std::string& log, const std::string& text)
{
    // The first match is taken. A missing line fails the test without stopping it and returns
    // npos, the largest size_t, so an EXPECT_LT with this position on the left fails as well.
    size_t pos = log.find(text);
    EXPECT_NE(pos, std::string::npos) << "missing log line: " << text;
    return pos;
}

// The colour of a pixel of a 24-bit page, in whichever byte order it holds.
void expectColour(const xImage& page, unsigned x, unsigned y, Rgb c)
{
    const unsigned char* px = pixel(page, x, y);
    const bool raster = page.InRasterOrder();
    EXPECT_EQ(px[raster ? 2 : 0], c.b) << "at " << x << "," << y;
    EXPECT_EQ(px[1], c.g) << "at " << x << "," << y;
    EXPECT_EQ(px[raster ? 0 : 2], c.r) << "at " << x << "," << y;
}

// The columns are half open, [x0, x1): the range 0, 28 looks at columns 0 to 27, and an empty
// range counts as white.
bool rowIsWhite(const xImage& page, unsigned y, unsigned x0, unsigned x1)
{
    for (unsigned x = x0; x < x1; ++x) {
        const unsigned char* px = pixel(page, x, y);
        if (px[0] != 255 || px[1] != 255 || px[2] != 255)
            return false;
    }
    return true;
}

// The marked pixels follow both steps. Raster (10, 20) goes to column 20, row 1015 - 10 = 1005 in
// the quarter turn, and the flip then takes row 1005 to 1015 - 1005 = 10.
TEST(RenderTest, K210CLandscapePageIsTurnedToPortraitThenFlipped)
{
    LogCapture log;
    PageJob page("k210c", "CMS=Off", 1016, 656, 300);
    Rgb blue {0, 0, 255};
    auto image = rasterPage(1016, 656, [&](unsigned x, unsigned y) {
        return x == 10 && y == 20 ? kRed : x == 1000 && y == 600 ? blue : kWhite;
    });

    Render210(page.job).RenderPage(image.get());

    ASSERT_EQ(image->GetWidth(), 656u);
    ASSERT_EQ(image->GetHeight(), 1016u);
    // Quarter turn counter-clockwise, then scanlines reversed: raster column c,
    // row r ends in scanline c, column r.
    expectColour(*image, 20, 10, kRed);
    expectColour(*image, 600, 1000, blue);
    expectColour(*image, 10, 20, kWhite);

    std::string text = log.text();
    size_t own = logPos(text, "Render210 render page");
    size_t turn = logPos(text, "Image width(1016) > height(656), need to rotate");
    size_t flip = logPos(text, "Printer is K210C, need to filp vertical");
    EXPECT_LT(own, turn);
    EXPECT_LT(turn, flip);
    // Turning 1016 x 656 gives exactly the standard 656 x 1016, so there is nothing left to
    // centre, and the job asks for neither a half turn nor colour management.
    EXPECT_EQ(text.find("Not standard image"), std::string::npos);
    EXPECT_EQ(text.find("Rotate 180 degree"), std::string::npos);
    EXPECT_EQ(text.find("Use cms"), std::string::npos);
}

// The margins are half the differences: (656 - 600) / 2 = 28 columns and (1016 - 1000) / 2 = 8
// scanlines. The black page thus fills columns 28 to 627 and scanlines 8 to 1007, and the checks
// sit on both sides of those borders.
TEST(RenderTest, SmallPageIsCentredOnWhiteCanvas)
{
    LogCapture log;
    PageJob page("vu5820", "CMS=Off", 600, 1000, 300);
    auto image = rasterPage(600, 1000, [](unsigned, unsigned) { return kBlack; });

    Render5820(page.job).RenderPage(image.get());

    ASSERT_EQ(image->GetWidth(), 656u);
    ASSERT_EQ(image->GetHeight(), 1016u);
    for (unsigned y : {0u, 7u, 1008u, 1015u})
        EXPECT_TRUE(rowIsWhite(*image, y, 0, 656)) << "scanline " << y;
    for (unsigned y : {8u, 500u, 1007u}) {
        EXPECT_TRUE(rowIsWhite(*image, y, 0, 28)) << "scanline " << y;
        EXPECT_TRUE(rowIsWhite(*image, y, 628, 656)) << "scanline " << y;
        expectColour(*image, 28, y, kBlack);
        expectColour(*image, 627, y, kBlack);
    }

    std::string text = log.text();
    EXPECT_LT(logPos(text, "std Width:656, std Height:1016."),
              logPos(text, "Render5820 render page"));
    EXPECT_LT(logPos(text, "Render5820 render page"), logPos(text, "Render210RW render page"));
    logPos(text, "Not standard image width:600, height:1000.");
    EXPECT_EQ(text.find("need to rotate"), std::string::npos);
    EXPECT_EQ(text.find("filp vertical"), std::string::npos);
}

// A turn needs a width greater than the height, which 800 x 800 does not have. Centring then cuts
// and pads at once: (800 - 656) / 2 = 72 columns go at either side while (1016 - 800) / 2 = 108
// scanlines are added above and below. The red pixel in column 72 is in the first column that
// survives.
TEST(RenderTest, SquarePageIsCentredAndCutWithoutTurning)
{
    LogCapture log;
    PageJob page("vu5820", "CMS=Off", 800, 800, 300);
    auto image = rasterPage(800, 800, square(72, 0, 73, 1, kRed));

    Render5820(page.job).RenderPage(image.get());

    ASSERT_EQ(image->GetWidth(), 656u);
    ASSERT_EQ(image->GetHeight(), 1016u);
    // 72 columns cut on either side, 108 white scanlines above and below.
    expectColour(*image, 0, 108, kRed);
    EXPECT_TRUE(rowIsWhite(*image, 107, 0, 656));
    std::string text = log.text();
    logPos(text, "Not standard image width:800, height:800.");
    EXPECT_EQ(text.find("need to rotate"), std::string::npos);
}

// Pages count from 1. In a duplex job page 2 is side 1 and page 3 is side 0 again, as the expected
// log lines show; page 1 of a simplex job is a front, so Rotation=Back leaves it alone.
struct HalfTurnCase {
    const char* name;
    std::string options;
    int page;
    const char* logLine; // null when the page is not turned
};

class RenderHalfTurnTest : public ::testing::TestWithParam<HalfTurnCase> {};

TEST_P(RenderHalfTurnTest, TurnsTheSidesTheJobAsksWithTheirMargins)
{
    const HalfTurnCase& c = GetParam();
    LogCapture log;
    PageJob page("vu5820", "CMS=Off " + c.options, 600, 1000, 300, c.page);
    auto image = rasterPage(600, 1000, square(0, 0, 1, 1, kRed));

    Render5820(page.job).RenderPage(image.get());

    // Centring puts raster pixel (0, 0) at (28, 8); the half turn moves it,
    // margins included, to (627, 1007).
    if (c.logLine != nullptr) {
        // The half turn gives 655 - 28 = 627 and 1015 - 8 = 1007. The centred position must be
        // white afterwards, so the pixel has moved and was not merely copied.
        expectColour(*image, 627, 1007, kRed);
        expectColour(*image, 28, 8, kWhite);
        logPos(log.text(), c.logLine);
    } else {
        expectColour(*image, 28, 8, kRed);
        EXPECT_EQ(log.text().find("Rotate 180 degree"), std::string::npos);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sides, RenderHalfTurnTest,
    ::testing::Values(
        HalfTurnCase{"SimplexFront", "Rotation=Front", 1, "Side: 0, page: 1, Rotate 180 degree"},
        HalfTurnCase{"SimplexBackSetting", "Rotation=Back", 1, nullptr},
        HalfTurnCase{"DuplexFrontBackSetting", "DualSidePrinting=On Rotation=Back", 1, nullptr},
        HalfTurnCase{"DuplexBackBackSetting", "DualSidePrinting=On Rotation=Back", 2,
                     "Side: 1, page: 2, Rotate 180 degree"},
        HalfTurnCase{"DuplexBackFrontSetting", "DualSidePrinting=On Rotation=Front", 2, nullptr},
        HalfTurnCase{"DuplexThirdPageBoth", "DualSidePrinting=On Rotation=Both", 3,
                     "Side: 0, page: 3, Rotate 180 degree"}),
    CaseName());
// clang-format on

// Writes an sRGB input profile and a linear-gamma output profile, so that the
// conversion visibly changes mid-tones.
void writeProfiles(const std::string& folder)
{
    cmsHPROFILE in = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(in, (folder + "sRGB.icc").c_str()));
    cmsCloseProfile(in);
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // The primaries are those of sRGB, so the straight gamma 1.0 curve is what sets this profile
    // apart. One curve serves all three channels and is therefore freed once.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE out = cmsCreateRGBProfile(&white, &primaries, curves);
    ASSERT_TRUE(cmsSaveProfileToFile(out, (folder + "cms.icc").c_str()));
    cmsCloseProfile(out);
    cmsFreeToneCurve(linear);
}

// The expected page is built from the same fill and, with CMS on, sent through xImage's own
// transform with the same two files, so whole pages are compared without fixed colour values. The
// page already has the standard size, so neither turning nor centring alters it.
TEST(RenderTest, ColourManagementOnlyWithCmsOn)
{
    LogCapture log;
    DataDir data;
    Rgb grey {128, 100, 60};
    RgbFn fill = square(0, 0, 656, 508, grey);
    for (bool cms : {false, true}) {
        SCOPED_TRACE(cms ? "CMS on" : "CMS off");
        PageJob page("vu5820", cms ? "CMS=On" : "CMS=Off", 656, 1016, 300);
        std::string folder = DataDir::folderOf(page.job);
        writeProfiles(folder);
        auto image = rasterPage(656, 1016, fill);

        Render5820(page.job).RenderPage(image.get());

        auto expected = rasterPage(656, 1016, fill);
        if (cms) {
            ASSERT_TRUE(expected->ColorTransform((folder + "sRGB.icc").c_str(),
                                                 (folder + "cms.icc").c_str()));
        }
        EXPECT_EQ(0, std::memcmp(image->GetBits(), expected->GetBits(), image->GetDataSize()));
        const unsigned char* px = pixel(*image, 10, 10);
        // Two booleans are compared: the pixel must differ with CMS on and be unchanged with it
        // off. The unchanged case also needs red in the first byte.
        EXPECT_EQ(cms, px[0] != grey.r || px[1] != grey.g || px[2] != grey.b);
        std::string line = "Use cms pathIn:" + folder + "sRGB.icc, pathOut:" + folder + "cms.icc";
        // The order of the rounds matters. One log capture spans both, so if CMS on came first,
        // its line could still be found in the round with CMS off.
        EXPECT_EQ(cms, log.text().find(line) != std::string::npos);
    }
}

// The path of the marked pixel: column 10 becomes row 999 - 10 = 989, margins of 28 and 8 give
// (48, 997), then 655 - 48 = 607 and 1015 - 997 = 18. Its value 7 must arrive unaltered although
// CMS is on.
TEST(RenderTest, GreyPageIsTurnedCentredAndHalfTurnedButNotColourConverted)
{
    LogCapture log;
    DataDir data;
    PageJob page("vu5820", "CMS=On Rotation=Front", 1000, 600, 300);
    auto image = greyPage(1000, 600, [](unsigned x, unsigned y) {
        return static_cast<unsigned char>(x == 10 && y == 20 ? 7 : 200);
    });

    Render5820(page.job).RenderPage(image.get());

    ASSERT_EQ(image->GetBpp(), 8u);
    ASSERT_EQ(image->GetWidth(), 656u);
    ASSERT_EQ(image->GetHeight(), 1016u);
    // Quarter turn to (20, 989), centring to (48, 997), half turn to (607, 18).
    EXPECT_EQ(*pixel(*image, 607, 18), 7);
    EXPECT_EQ(*pixel(*image, 300, 500), 200);
    EXPECT_EQ(*pixel(*image, 0, 500), 255);
    std::string text = log.text();
    logPos(text, "Image width(1000) > height(600), need to rotate");
    logPos(text, "Not standard image width:600, height:1000.");
    logPos(text, "Side: 0, page: 1, Rotate 180 degree");
    logPos(text, "Use cms pathIn:");
    // The colour step is entered, as its "Use cms" line shows, but for an 8-bit page neither a
    // byte order change nor the opening of a profile is logged.
    EXPECT_EQ(text.find("ConvertRgbAndBgr"), std::string::npos);
    EXPECT_EQ(text.find("OpenProfileFromFile"), std::string::npos);
}

// The page has this model's standard size, so nothing moves: a flip would have put the pixel on
// scanline 2111 - 3 = 2108.
TEST(RenderTest, Q452PageKeepsItsScanlineOrder)
{
    LogCapture log;
    PageJob page("q452", "CMS=Off", 1324, 2112, 600);
    auto image = rasterPage(1324, 2112, square(5, 3, 6, 4, kRed));

    Render452(page.job).RenderPage(image.get());

    expectColour(*image, 5, 3, kRed);
    std::string text = log.text();
    logPos(text, "std Width:1324, std Height:2112.");
    logPos(text, "Render452 render page");
    EXPECT_EQ(text.find("Not standard image"), std::string::npos);
}

} // namespace
} // namespace kelvo::test
