// The colour ribbons on rendered pages: black and colour separation, output
// sizes, bands and the command sequences they send.

#include <algorithm>
#include <cstring>
#include <set>

#include "Ribbon/RbnK.h"
#include "Ribbon/RbnYMCK.h"
#include "Ribbon/RbnYMCKHalf.h"
#include "Ribbon/RbnYMCKO.h"
#include "Ribbon/RbnYMCKOHalf.h"
#include "ribbon/RibbonSide.h"

namespace kelvo::test {
namespace {

// Cases are shown by name in test listings.
using kelvo::test::PrintTo;

using Lines = std::vector<std::string>;

// Inks are the complement of the channels: blue takes cyan and magenta, kCyanOnly takes cyan
// alone. kNearBlack is one step of blue away from black, enough to keep it off the black panel.
constexpr Rgb kBlue {0, 0, 255};
constexpr Rgb kCyanOnly {0, 255, 255};
constexpr Rgb kNearBlack {0, 0, 1};

struct Box {
    unsigned x0, y0, x1, y1; // columns [x0, x1), rows from the page top [y0, y1)
    bool contains(unsigned x, unsigned y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A white page with boxes of colour; later boxes paint over earlier ones.
RgbFn boxes(std::vector<std::pair<Box, Rgb>> painted)
{
    // The boxes are captured by copy because the returned function outlives the argument. The loop
    // runs to the end instead of stopping at the first hit, so the last box containing the pixel
    // decides its colour; with no boxes the page is white.
    return [painted](unsigned x, unsigned y) {
        Rgb c = kWhite;
        for (const auto& [box, colour] : painted)
            if (box.contains(x, y))
                c = colour;
        return c;
    };
}

// Every byte of a whole panel against the value expected at (column, row from top).
void expectPanel(std::span<const unsigned char> panel, unsigned width, unsigned height,
                 bool bottomUp, const std::function<unsigned char(unsigned, unsigned)>& expected)
{
    // The size is checked first because inkAt reads at positions worked out from width and height,
    // and a short panel would be read beyond its end. A failing ASSERT leaves this helper alone,
    // and the calling test carries on.
    ASSERT_EQ(panel.size(), size_t(width) * height);
    int mismatches = 0;
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned x = 0; x < width; ++x) {
            unsigned char got = inkAt(panel, width, height, x, row, bottomUp);
            unsigned char want = expected(x, row);
            // The counter moves for every differing byte, but just the first five are spelled out,
            // since a misplaced panel can differ in many thousands of places. The total is checked
            // after the loops.
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "column " << x << ", row " << row << ": " << int(got)
                              << " instead of " << int(want);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::function<unsigned char(unsigned, unsigned)> inkIn(std::vector<Box> inked,
                                                       unsigned char ink = 255)
{
    // The boxes are joined: a pixel in one or more of them carries the ink, the rest are 0. With
    // no boxes the result is a blank plane. The captures are copies, so temporaries may be passed
    // in.
    return [inked, ink](unsigned x, unsigned y) {
        return std::any_of(inked.begin(), inked.end(),
                           [&](const Box& b) { return b.contains(x, y); })
                   ? ink
                   : static_cast<unsigned char>(0);
    };
}

const Box kBlackBox {100, 100, 200, 200};
const Box kRedBox {300, 300, 400, 400};

// Red (255, 0, 0) needs yellow 255 - 0 and magenta 255 - 0 but cyan 255 - 255 = 0, so the cyan
// plane stays blank and its panel is left out of the sequence. The black square must appear in the
// black panel and be gone from the colour planes, where it would print a second time. A panel
// holds one byte per pixel, 656 * 1016 = 666496.
TEST(ColourRibbonTest, PureBlackGoesToTheBlackPanelAndRedToYellowAndMagenta)
{
    LogCapture log;
    DataDir data; // no kValid mask: every pure black pixel may go to the black panel
    PageJob page("k210c", "CMS=Off", 656, 1016, 300);
    auto ribbon = buildSide<RbnYMCKO>(
        page.job, rasterPage(656, 1016, boxes({{kBlackBox, kBlack}, {kRedBox, kRed}})));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(),
              (Lines {"SetYMC 0,0 656x1016 dpi=1", "Yellow 656x1016 top=0 rbn=4 data=666496",
                      "Magenta 656x1016 top=0 rbn=4 data=666496", "SetK 0,0 656x1016 dpi=1",
                      "Black 656x1016 top=0 rbn=4 data=666496", "SetO 0,0 656x1016 dpi=1",
                      "OverCort 656x1016 top=0 rbn=4 data=666496"}));
    expectPanel(sent.panel("Black"), 656, 1016, true, inkIn({kBlackBox}));
    expectPanel(sent.panel("Yellow"), 656, 1016, true, inkIn({kRedBox}));
    expectPanel(sent.panel("Magenta"), 656, 1016, true, inkIn({kRedBox}));
    expectPanel(sent.panel("OverCort"), 656, 1016, true, [](unsigned, unsigned) { return 200; });
    EXPECT_NE(log.text().find("isWhiteY: 0, isWhiteM: 0, isWhiteC: 1"), std::string::npos);
}

// kValid masks of several forms that all admit black only on the top half of
// the card (rows 0 to 507 from the top).
struct MaskForm {
    const char* name;
    unsigned width, height, bpp;
    bool minIsWhite;
    // Tells whether a pixel of the mask picture is dark, in that picture's own columns and rows,
    // not the card's. Dark pixels admit black, whatever minIsWhite says about the way they are
    // stored.
    std::function<bool(unsigned, unsigned)> dark;
};

class KValidMaskTest : public ::testing::TestWithParam<MaskForm> {};

// Three boxes separate the reasons for staying composite. The first is pure black in rows 100 to
// 149, within the mask; the second is just as black but lies in rows 700 to 749; the third is
// within the mask but is (0, 0, 1). Only the first may reach the black panel, and it must vanish
// from the colour planes.
TEST_P(KValidMaskTest, BlackOutsideTheMaskAndNearBlackStayComposite)
{
    const MaskForm& form = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page("k210c", "CMS=Off Rbn=YMCK", 656, 1016, 300);
    saveMask(DataDir::folderOf(page.job) + "kValid.bmp", form.width, form.height, form.bpp,
             form.minIsWhite, form.dark);
    const Box inside {100, 100, 200, 150};
    const Box outside {100, 700, 200, 750};
    const Box nearBlack {300, 300, 400, 350};
    auto ribbon = buildSide<RbnYMCK>(
        page.job,
        rasterPage(656, 1016,
                   boxes({{inside, kBlack}, {outside, kBlack}, {nearBlack, kNearBlack}})));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    expectPanel(sent.panel("Black"), 656, 1016, true, inkIn({inside}));
    auto composite = [&](unsigned char nearBlackInk) {
        // The ink value is captured by copy, since that parameter is gone once the outer lambda
        // returns; the boxes live as long as the test and can be held by reference.
        return [&, nearBlackInk](unsigned x, unsigned y) -> unsigned char {
            if (outside.contains(x, y))
                return 255;
            return nearBlack.contains(x, y) ? nearBlackInk : 0;
        };
    };
    // Raster (0, 0, 1) has one step of blue: yellow is 254 there.
    expectPanel(sent.panel("Yellow"), 656, 1016, true, composite(254));
    expectPanel(sent.panel("Magenta"), 656, 1016, true, composite(255));
    expectPanel(sent.panel("Cyan"), 656, 1016, true, composite(255));
    EXPECT_EQ(log.text().find("Load kValid bitmap failed"), std::string::npos);
}

// Row 507 is the last one admitted, as 1016 / 2 = 508. The landscape form passes 1015 - x as the
// row, so its dark part is columns 508 to 1015 of the picture.
bool topHalf(unsigned, unsigned row) { return row < 508; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, KValidMaskTest,
    ::testing::Values(MaskForm{"PortraitGrey", 656, 1016, 8, false, topHalf},
                      MaskForm{"PortraitBilevelMinIsWhite", 656, 1016, 1, true, topHalf},
                      // Stored in landscape: the card's top lies at the picture's right.
                      MaskForm{"Landscape", 1016, 656, 8, false,
                               [](unsigned x, unsigned row) { return topHalf(row, 1015 - x); }},
                      MaskForm{"HalfSize", 328, 508, 8, false,
                               [](unsigned, unsigned row) { return row < 254; }}),
    CaseName());
// clang-format on

// A kValid mask is normalised once for the later sides of a job, but a
// mask file that changed between two sides is read again.
TEST(ColourRibbonTest, LaterSidesUseTheKValidMaskAsItIsNow)
{
    LogCapture log;
    DataDir data;
    PageJob page("k210c", "CMS=Off Rbn=YMCK", 656, 1016, 300);
    const std::string mask = DataDir::folderOf(page.job) + "kValid.bmp";
    const Box top {100, 100, 200, 150};
    const Box bottom {100, 700, 200, 750};
    // Builds and sends a fresh side at each call from the same job and the same page content, so a
    // difference between calls points to the mask file. The panel is copied out because the Sent
    // it belongs to ends with the lambda.
    auto blackSide = [&] {
        auto ribbon = buildSide<RbnYMCK>(
            page.job, rasterPage(656, 1016, boxes({{top, kBlack}, {bottom, kBlack}})));
        Sent sent = capture([&] { return ribbon->SendOnePage(); });
        EXPECT_TRUE(sent.result);
        return std::vector<unsigned char>(sent.panel("Black").begin(), sent.panel("Black").end());
    };

    saveMask(mask, 656, 1016, 8, false, topHalf);
    const std::vector<unsigned char> first = blackSide();
    expectPanel(first, 656, 1016, true, inkIn({top}));
    EXPECT_EQ(blackSide(), first);

    // The new mask has the same path, size and depth and differs in its pixels alone, so those
    // properties cannot reveal the change. The black must now move from rows 100 to 149 to rows
    // 700 to 749.
    saveMask(mask, 656, 1016, 8, false, [](unsigned x, unsigned row) { return !topHalf(x, row); });
    expectPanel(blackSide(), 656, 1016, true, inkIn({bottom}));
}

// One rendered side on a ribbon: the commands it sends, whether it counts as
// carrying ink, and what else the case shows.
struct SendCase {
    const char* name;
    const char* model;
    const char* options;
    unsigned width, height, res;
    // Hides the ribbon class behind RbnType so that one suite can cover different ribbons. The
    // page is handed over with its ownership.
    std::function<std::unique_ptr<RbnType>(const JobInfo&, std::unique_ptr<xImage>)> build;
    RgbFn page;
    // An empty list stands for a side without ink: the test then also expects SideVaild to be
    // false.
    Lines lines;
    // Further checks of a case, or nullptr. They get the ribbon after SendOnePage, so they can
    // call more of its print methods, and the log as it stood once the side was sent.
    std::function<void(RbnType&, const Sent&, const std::string& log)> more;
};

template <class R> auto side()
{
    return [](const JobInfo& job, std::unique_ptr<xImage> page) -> std::unique_ptr<RbnType> {
        return buildSide<R>(job, std::move(page));
    };
}

class SideSendTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(SideSendTest, SendsItsPanelsInOrder)
{
    const SendCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page(c.model, c.options, c.width, c.height, c.res);
    auto ribbon = c.build(page.job, rasterPage(c.width, c.height, c.page));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(), c.lines);
    EXPECT_EQ(ribbon->SideVaild(), !c.lines.empty());
    if (c.more)
        c.more(*ribbon, sent, log.text());
}

const Box kStripe {0, 300, 656, 340};
const Box kQ452Black {10, 20, 30, 40};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sides, SideSendTest,
    ::testing::Values(
        SendCase{"OnlyCyanSendsTheAreaAndTheCyanPanel", "k210c", "CMS=Off Rbn=YMCK", 656, 1016, 300,
                 side<RbnYMCK>(), square(0, 0, 10, 10, kCyanOnly),
                 {"SetYMC 0,0 656x1016 dpi=1", "Cyan 656x1016 top=0 rbn=0 data=666496"}, nullptr},
        SendCase{"Q452WithoutAreaCommandsAndOverlay", "q452", "CMS=Off", 1324, 2112, 600,
                 side<RbnYMCKO>(),
                 boxes({{kQ452Black, kBlack}, {{50, 60, 70, 80}, Rgb {100, 100, 100}}}),
                 {"Yellow 1324x2112 top=0 rbn=4 data=2796288",
                  "Magenta 1324x2112 top=0 rbn=4 data=2796288",
                  "Cyan 1324x2112 top=0 rbn=4 data=2796288",
                  "Black 1324x2112 top=0 rbn=4 data=2796288"},
                 [](RbnType& ribbon, const Sent& sent, const std::string&) {
                     // Scanlines run from the page top on this model.
                     expectPanel(sent.panel("Black"), 1324, 2112, false, inkIn({kQ452Black}));
                     // On q452 PrintO reports success while sending nothing, in line with the list
                     // above, which has neither SetO nor OverCort. The assignment keeps PrintO's
                     // own result for the check below. The case holds a plain RbnType, and the
                     // cast to a reference throws if the ribbon is of another class.
                     bool printedO = true;
                     Sent overlay = capture([&] {
                         return printedO = dynamic_cast<RbnYMCKO&>(ribbon).PrintO();
                     });
                     EXPECT_TRUE(printedO);
                     EXPECT_TRUE(overlay.bytes.empty());
                 }},
        SendCase{"MonochromeSendsBlackThenOverlay", "k210c", "CMS=Off MonoPrint=On", 656, 1016, 300,
                 side<RbnYMCKO>(), boxes({{kBlackBox, kBlack}, {kRedBox, kRed}}),
                 {"SetK 0,0 656x1016 dpi=1", "Black 656x1016 top=0 rbn=4 data=666496",
                  "SetO 0,0 656x1016 dpi=1", "OverCort 656x1016 top=0 rbn=4 data=666496"},
                 [](RbnType& ribbon, const Sent&, const std::string& log) {
                     // The colour planes stay empty on a monochrome side.
                     Sent colour = capture([&] { return ribbon.PrintYMC(); });
                     EXPECT_TRUE(colour.result);
                     EXPECT_TRUE(colour.bytes.empty());
                     EXPECT_NE(log.find("Method CreateMonoPage in"), std::string::npos);
                     EXPECT_EQ(log.find("Method ExtractYMC in"), std::string::npos);
                 }},
        // The black square has moved to the black panel, so the band covers
        // the red stripe alone.
        SendCase{"HalfPanelOverlaySendsBandBlackAndOverlay", "k210c", "CMS=Off Rbn=YMCKOHalf", 656, 1016, 300,
                 side<RbnYMCKOHalf>(), boxes({{kStripe, kRed}, {kBlackBox, kBlack}}),
                 {"SetYMC 0,300 656x40 dpi=1", "Yellow 656x40 top=300 rbn=13 data=26240",
                  "Magenta 656x40 top=300 rbn=13 data=26240", "SetK 0,0 656x1016 dpi=1",
                  "Black 656x1016 top=0 rbn=13 data=666496", "SetO 0,0 656x1016 dpi=1",
                  "OverCort 656x1016 top=0 rbn=13 data=666496"},
                 [](RbnType&, const Sent&, const std::string& log) {
                     // The value logged as bottom is the band's height, not its last row: the
                     // stripe covers rows 300 to 339, and 40 agrees with the 656x40 of the
                     // commands.
                     EXPECT_NE(log.find("Rect left:0, right: 656, top: 300, bottom: 40"), std::string::npos);
                 }},
        SendCase{"KOnlyWhiteSendsNothing", "k210c", "CMS=Off Rbn=KOnly", 656, 1016, 300,
                 side<RbnK>(), square(0, 0, 0, 0, kRed), {},
                 [](RbnType& ribbon, const Sent&, const std::string&) {
                     // The second part runs once the first has returned true, so a true result
                     // means that both accept a side that has no ink.
                     Sent split = capture([&] {
                         return ribbon.SendSplitFirstPart() && ribbon.SendSplitSecondPart();
                     });
                     EXPECT_TRUE(split.result);
                     EXPECT_TRUE(split.bytes.empty());
                 }},
        // The band of a white side is still worked out: the lower half.
        SendCase{"HalfPanelWhiteComputesTheBandButSendsNothing", "k210c", "CMS=Off Rbn=YMCKHalf", 656, 1016, 300,
                 side<RbnYMCKHalf>(), square(0, 0, 0, 0, kRed), {},
                 [](RbnType&, const Sent&, const std::string& log) {
                     EXPECT_NE(log.find("Rect left:0, right: 656, top: 1015, bottom: 508"), std::string::npos);
                 }}),
    CaseName());
// clang-format on

struct KOnlyCase {
    const char* name;
    const char* model;
    unsigned width, height, res;
    bool withMask;
    Lines lines;
};

class KOnlyBandTest : public ::testing::TestWithParam<KOnlyCase> {};

// The band runs from the first to the last inked row that may be printed and keeps the full page
// width, though rows 101 to 199 have ink in columns 50 to 149 alone. Without a mask that is 100
// rows, on k210c 656 * 100 = 65600 bytes; with black admitted up to row 149 it is 50 rows and
// 32800 bytes.
TEST_P(KOnlyBandTest, SendsOnlyTheInkedRowsAtFullWidth)
{
    const KOnlyCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page(c.model, "CMS=Off Rbn=KOnly", c.width, c.height, c.res);
    if (c.withMask)
        saveMask(DataDir::folderOf(page.job) + "kValid.bmp", c.width, c.height, 8, false,
                 [](unsigned, unsigned row) { return row < 150; });
    // Rows 100 to 199 from the top are black in columns 50 to 149; row 100
    // is black across the whole page.
    auto ribbon = buildSide<RbnK>(page.job, rasterPage(c.width, c.height,
                                                       boxes({{{50, 100, 150, 200}, kBlack},
                                                              {{0, 100, c.width, 101}, kBlack}})));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(), c.lines);
    auto band = sent.panel("Black");
    const unsigned rows = c.withMask ? 50 : 100;
    ASSERT_EQ(band.size(), size_t(c.width) * rows);
    // The band's rows run the model's way: row 100 is the band's last
    // scanline when scanlines run upward, its first when they run downward.
    const bool bottomUp = std::string(c.model) != "q452";
    for (unsigned i = 0; i < rows; ++i) {
        unsigned row = 100 + i;
        const unsigned char* line = &band[size_t(bottomUp ? rows - 1 - i : i) * c.width];
        EXPECT_EQ(line[0], row == 100 ? 255 : 0) << "row " << row;
        EXPECT_EQ(line[c.width - 1], row == 100 ? 255 : 0) << "row " << row;
        EXPECT_EQ(line[50], 255) << "row " << row;
        EXPECT_EQ(line[149], 255) << "row " << row;
        EXPECT_EQ(line[150], row == 100 ? 255 : 0) << "row " << row;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Models, KOnlyBandTest,
    ::testing::Values(
        KOnlyCase{"K210C", "k210c", 656, 1016, 300, false,
                  {"SetK 0,100 656x100 dpi=1", "Black 656x100 top=100 rbn=10 data=65600"}},
        KOnlyCase{"Q452", "q452", 1324, 2112, 600, false,
                  {"Black 1324x100 top=100 rbn=10 data=132400"}},
        // The mask admits black only on rows 0 to 149: the rest is not printed.
        KOnlyCase{"K210CMasked", "k210c", 656, 1016, 300, true,
                  {"SetK 0,100 656x50 dpi=1", "Black 656x50 top=100 rbn=10 data=32800"}}),
    CaseName());
// clang-format on

struct HalfCase {
    const char* name;
    const char* model;
    unsigned width, height, res;
    std::vector<std::pair<Box, Rgb>> page;
    Lines lines;
};

class HalfPanelTest : public ::testing::TestWithParam<HalfCase> {};

// In the capped k210c case colour runs from row 100 to row 899, 800 rows, but the band ends after
// 1016 / 2 = 508, at row 607. On q452 the limit is 2112 / 2 = 1056 rows, here 1000 to 2055. The
// blue rows below fall outside the band, a shorter stripe keeps its own height, and a white page
// sends nothing.
TEST_P(HalfPanelTest, ColourBandStartsAtTheFirstInkedRowAndSpansAtMostHalfThePage)
{
    const HalfCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page(c.model, "CMS=Off Rbn=YMCKHalf", c.width, c.height, c.res);
    auto ribbon = buildSide<RbnYMCKHalf>(page.job, rasterPage(c.width, c.height, boxes(c.page)));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(), c.lines);
    // Every band holds red rows only: full yellow, and no cyan although the
    // blue rows below the band ink the cyan plane.
    if (!c.lines.empty()) {
        auto yellow = sent.panel("Yellow");
        EXPECT_TRUE(
            std::all_of(yellow.begin(), yellow.end(), [](unsigned char v) { return v == 255; }));
    }
    // The commands are searched because the stripe cases send no cyan at all. In the capped cases
    // a cyan panel is sent though its bytes are all 0: ink anywhere in the plane counts for
    // sending it, not just ink within the band.
    for (const decode::Command& cmd : sent.decoded.commands) {
        if (cmd.name == "Cyan") {
            EXPECT_TRUE(std::all_of(cmd.data.begin(), cmd.data.end(),
                                    [](unsigned char v) { return v == 0; }));
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Bands, HalfPanelTest,
    ::testing::Values(
        // Red on rows 100 to 607 and blue below, to row 899: the band is cut
        // to 508 rows and keeps the rows nearest the top.
        HalfCase{"CappedAtHalf", "k210c", 656, 1016, 300,
                 {{{0, 100, 656, 608}, kRed}, {{0, 608, 656, 900}, kBlue}},
                 {"SetYMC 0,100 656x508 dpi=1", "Yellow 656x508 top=100 rbn=2 data=333248",
                  "Magenta 656x508 top=100 rbn=2 data=333248",
                  "Cyan 656x508 top=100 rbn=2 data=333248"}},
        HalfCase{"Stripe", "k210c", 656, 1016, 300,
                 {{{0, 300, 656, 340}, kRed}},
                 {"SetYMC 0,300 656x40 dpi=1", "Yellow 656x40 top=300 rbn=2 data=26240",
                  "Magenta 656x40 top=300 rbn=2 data=26240"}},
        HalfCase{"StripeQ452", "q452", 1324, 2112, 600,
                 {{{0, 300, 1324, 340}, kRed}},
                 {"Yellow 1324x40 top=300 rbn=2 data=52960",
                  "Magenta 1324x40 top=300 rbn=2 data=52960"}},
        HalfCase{"CappedAtHalfQ452", "q452", 1324, 2112, 600,
                 {{{0, 1000, 1324, 2056}, kRed}, {{0, 2056, 1324, 2112}, kBlue}},
                 {"Yellow 1324x1056 top=1000 rbn=2 data=1398144",
                  "Magenta 1324x1056 top=1000 rbn=2 data=1398144",
                  "Cyan 1324x1056 top=1000 rbn=2 data=1398144"}},
        HalfCase{"AllWhite", "k210c", 656, 1016, 300, {}, {}}),
    CaseName());
// clang-format on

struct ResolutionCase {
    const char* name;
    const char* options;
    Lines lines;
    unsigned kHeight;
};

class ResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

// A higher resolution adds rows along the card while the width stays 656: 300x600 gives 2 * 1016 =
// 2032 rows with dpi=2, 300x1200 gives 4064 rows with dpi=4. Colour and black take their sizes
// independently, each announced by its own area command.
TEST_P(ResolutionTest, PanelsHaveTheOutputSizeAndDpiMode)
{
    const ResolutionCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page("k210c", std::string("CMS=Off Rbn=YMCK ") + c.options, 656, 1016, 300);
    auto ribbon = buildSide<RbnYMCK>(
        page.job, rasterPage(656, 1016, boxes({{kBlackBox, kBlack}, {kRedBox, kRed}})));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(), c.lines);
    // The box filter stretches the black plane along the card and keeps its values.
    const unsigned scale = c.kHeight / 1016;
    expectPanel(sent.panel("Black"), 656, c.kHeight, true,
                inkIn({{kBlackBox.x0, kBlackBox.y0 * scale, kBlackBox.x1, kBlackBox.y1 * scale}}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Options, ResolutionTest,
    ::testing::Values(
        ResolutionCase{"Mono300x600",
                       "ResolutionMono=300x600",
                       {"SetYMC 0,0 656x1016 dpi=1", "Yellow 656x1016 top=0 rbn=0 data=666496",
                        "Magenta 656x1016 top=0 rbn=0 data=666496", "SetK 0,0 656x2032 dpi=2",
                        "Black 656x2032 top=0 rbn=0 data=1332992"},
                       2032},
        ResolutionCase{"Mono300x1200",
                       "ResolutionMono=300x1200",
                       {"SetYMC 0,0 656x1016 dpi=1", "Yellow 656x1016 top=0 rbn=0 data=666496",
                        "Magenta 656x1016 top=0 rbn=0 data=666496", "SetK 0,0 656x4064 dpi=4",
                        "Black 656x4064 top=0 rbn=0 data=2665984"},
                       4064},
        ResolutionCase{"Colour300x600",
                       "ResolutionColor=300x600",
                       {"SetYMC 0,0 656x2032 dpi=2", "Yellow 656x2032 top=0 rbn=0 data=1332992",
                        "Magenta 656x2032 top=0 rbn=0 data=1332992", "SetK 0,0 656x1016 dpi=1",
                        "Black 656x1016 top=0 rbn=0 data=666496"},
                       1016}),
    CaseName());
// clang-format on

TEST(ColourRibbonTest, OverlayStaysAt300DpiWhenColourIs600)
{
    LogCapture log;
    DataDir data;
    PageJob page("k210c", "CMS=Off ResolutionColor=300x600", 656, 1016, 300);
    auto ribbon = buildSide<RbnYMCKO>(page.job, rasterPage(656, 1016, square(0, 0, 8, 8, kRed)));

    // PrintO can be called on its own once the side is built. The overlay keeps 1016 rows although
    // the colour panels of this job are set to 300x600.
    Sent sent = capture([&] { return ribbon->PrintO(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(),
              (Lines {"SetO 0,0 656x1016 dpi=1", "OverCort 656x1016 top=0 rbn=4 data=666496"}));
}

TEST(ColourRibbonTest, ShrunkBlackPlaneIsThresholdedBackToTwoLevels)
{
    LogCapture log;
    DataDir data;
    PageJob page("k210c", "CMS=Off Rbn=YMCK", 656, 1016, 300);
    // A page of twice the output size (built without the renderer): a black
    // line one pixel wide shrinks to grey, which the threshold makes ink again.
    auto image = rasterPage(
        1312, 2032, boxes({{{601, 0, 602, 2032}, kBlack}, {{0, 1000, 1312, 1001}, kBlack}}));
    // The call to release hands the page to the ribbon, which deletes it with itself. As buildSide
    // is bypassed, CreatePage has to be called here before anything is printed.
    auto ribbon = std::make_unique<RbnYMCK>(page.job, image.release());
    ribbon->CreatePage();

    Sent sent = capture([&] { return ribbon->PrintK(); });

    EXPECT_EQ(sent.lines(),
              (Lines {"SetK 0,0 656x1016 dpi=1", "Black 656x1016 top=0 rbn=0 data=666496"}));
    auto black = sent.panel("Black");
    std::set<unsigned char> values(black.begin(), black.end());
    EXPECT_EQ(values, (std::set<unsigned char> {0, 255}));
    // Halving takes column 601 to 300 and row 1000 to 500. No renderer has flipped this page, so
    // row 500 from the top is scanline 500 of the panel. The last point lies off both lines and
    // must stay blank.
    EXPECT_EQ(black[size_t(10) * 656 + 300], 255);
    EXPECT_EQ(black[size_t(500) * 656 + 10], 255);
    EXPECT_EQ(black[size_t(10) * 656 + 10], 0);
}

struct ScreenCase {
    const char* name;
    const char* model;
    const char* options;
    unsigned width, height, res;
    // With black at 300x600 the screen repeats after 11 columns and 22 rows, at 300x1200 after 11
    // and 44, so a cell of the screen keeps its size on the card.
    unsigned columns, rows; // period of the line screen
};

class MonoScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(MonoScreenTest, LineScreenFollowsTheBlackPanelResolution)
{
    const ScreenCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page(c.model,
                 std::string("CMS=Off MonoPrint=On Halftone=LineScreen Rbn=YMCK ") + c.options,
                 c.width, c.height, c.res);
    Rgb grey {140, 140, 140};
    auto ribbon = buildSide<RbnYMCK>(
        page.job, rasterPage(c.width, c.height, [&](unsigned, unsigned) { return grey; }));
    Sent sent = capture([&] { return ribbon->SendOnePage(); });
    ASSERT_TRUE(sent.result);
    auto black = sent.panel("Black");
    const unsigned width = c.width;
    const size_t height = black.size() / width;
    auto at = [&](unsigned x, unsigned y) { return black[size_t(y) * width + x]; };
    // Away from the borders the dots repeat with the screen's periods, and
    // with no shorter column period.
    int mismatches = 0;
    int shorter = 0;
    unsigned dots = 0;
    for (unsigned y = 100; y < 100 + 2 * c.rows; ++y) {
        for (unsigned x = 100; x < 100 + 2 * c.columns; ++x) {
            // The window is two periods each way and each pixel is compared with the one a period
            // further on, so reads go up to row 99 + 3 * rows, which is 231 for a period of 44. A
            // pixel that differs in both directions counts once.
            mismatches += at(x, y) != at(x + c.columns, y) || at(x, y) != at(x, y + c.rows);
            // An evenly filled panel would pass the period check too. A shift of one column less,
            // 14 for a period of 15, must therefore find at least one difference; in a flat panel
            // it finds none.
            shorter += at(x, y) != at(x + c.columns - 1, y);
            dots += at(x, y) == 255;
        }
    }
    EXPECT_LT(size_t(100 + 3 * c.rows), height);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(shorter, 0);
    EXPECT_GT(dots, 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modes, MonoScreenTest,
    ::testing::Values(
        ScreenCase{"Mode0", "k210c", "", 656, 1016, 300, 15, 15},
        ScreenCase{"Mode1", "k210c", "ResolutionMono=300x600", 656, 1016, 300, 11, 22},
        ScreenCase{"Mode0At900", "k210c", "ResolutionMono=300x900", 656, 1016, 300, 15, 15},
        ScreenCase{"Mode2", "k210c", "ResolutionMono=300x1200", 656, 1016, 300, 11, 44},
        ScreenCase{"Mode3Q452", "q452", "", 1324, 2112, 600, 35, 35}),
    CaseName());
// clang-format on

TEST(ColourRibbonTest, SplitPartsDivideTheSide)
{
    LogCapture log;
    DataDir data;
    const auto pageFill = boxes({{kBlackBox, kBlack}, {kRedBox, kRed}});
    {
        PageJob page("k210c", "CMS=Off", 656, 1016, 300);
        auto ribbon = buildSide<RbnYMCKO>(page.job, rasterPage(656, 1016, pageFill));
        Sent first = capture([&] { return ribbon->SendSplitFirstPart(); });
        Sent second = capture([&] { return ribbon->SendSplitSecondPart(); });
        // The overlay belongs to the first part, right after the colour, and black is left for the
        // second. Together the parts send the same panels as SendOnePage does for this page, but
        // there black goes before the overlay.
        EXPECT_EQ(first.lines(),
                  (Lines {"SetYMC 0,0 656x1016 dpi=1", "Yellow 656x1016 top=0 rbn=4 data=666496",
                          "Magenta 656x1016 top=0 rbn=4 data=666496", "SetO 0,0 656x1016 dpi=1",
                          "OverCort 656x1016 top=0 rbn=4 data=666496"}));
        EXPECT_EQ(second.lines(),
                  (Lines {"SetK 0,0 656x1016 dpi=1", "Black 656x1016 top=0 rbn=4 data=666496"}));
    }
    {
        PageJob page("k210c", "CMS=Off Rbn=YMCK", 656, 1016, 300);
        auto ribbon = buildSide<RbnYMCK>(page.job, rasterPage(656, 1016, pageFill));
        Sent first = capture([&] { return ribbon->SendSplitFirstPart(); });
        Sent second = capture([&] { return ribbon->SendSplitSecondPart(); });
        EXPECT_EQ(first.lines(),
                  (Lines {"SetYMC 0,0 656x1016 dpi=1", "Yellow 656x1016 top=0 rbn=0 data=666496",
                          "Magenta 656x1016 top=0 rbn=0 data=666496"}));
        EXPECT_EQ(second.lines(),
                  (Lines {"SetK 0,0 656x1016 dpi=1", "Black 656x1016 top=0 rbn=0 data=666496"}));
    }
}

// A plane is white when its bytes are all 0, not when they are all equal: a plane filled with 7
// counts as ink. A null pointer and an image that was never created count as white, and so does a
// plane just as Create leaves it.
TEST(ColourRibbonTest, BlankPlanesAndSideValidity)
{
    xImage empty;
    xImage noInk;
    ASSERT_TRUE(noInk.Create(8, 4, 8));
    xImage sameInk;
    ASSERT_TRUE(sameInk.Create(8, 4, 8));
    std::memset(sameInk.GetBits(), 7, sameInk.GetDataSize());
    EXPECT_TRUE(RbnType::IsWhite(nullptr));
    EXPECT_TRUE(RbnType::IsWhite(&empty));
    EXPECT_TRUE(RbnType::IsWhite(&noInk));
    EXPECT_FALSE(RbnType::IsWhite(&sameInk));

    LogCapture log;
    DataDir data;
    PageJob page("k210c", "CMS=Off", 656, 1016, 300);
    // The empty square paints nothing, so this page is all white. Below, one black pixel out of
    // 656 * 1016 is enough to make a side valid.
    auto blank = buildSide<RbnYMCKO>(page.job, rasterPage(656, 1016, square(0, 0, 0, 0, kRed)));
    EXPECT_FALSE(blank->SideVaild());
    auto dot = buildSide<RbnYMCKO>(page.job, rasterPage(656, 1016, square(5, 5, 6, 6, kBlack)));
    EXPECT_TRUE(dot->SideVaild());
}

// The constructor takes a bare pointer and the ribbon owns the page from then on, so a caller must
// not delete it or pass the address of a local. The log is read after reset because the line is
// written while the ribbon is destroyed.
TEST(ColourRibbonTest, DeletingTheRibbonDeletesItsPage)
{
    LogCapture log;
    PageJob page("k210c", "", 656, 1016, 300);
    auto ribbon = std::make_unique<RbnYMCK>(page.job, new xImage());
    ribbon.reset();
    EXPECT_NE(log.text().find("Delete xImage instance in ribbon type."), std::string::npos);
}

// The mask is half the overlay's size, so its dark square from 50 to 99 becomes 100 to 199, and
// Dots2 widens that to 98 to 201. The probes at 98 and 201 lie on the outermost cleared dots,
// those at 96 and 203 beyond them.
TEST(ColourRibbonTest, OverlayIsClearedOverTheMaskedAreaAndItsMargin)
{
    LogCapture log;
    DataDir data;
    PageJob page("vu5820", "CMS=Off MarginOfNonErasable=Dots2", 656, 1016, 300);
    auto ribbon = buildSide<RbnYMCKO>(page.job, rasterPage(656, 1016, square(0, 0, 8, 8, kRed)));
    // A mask as the VU5820 printer loads it: scanline 0 is the card top,
    // black (0) over the rewritable area, here at half the overlay's size.
    xImage mask;
    ASSERT_TRUE(mask.Create(328, 508, 8));
    for (unsigned y = 0; y < 508; ++y)
        for (unsigned x = 0; x < 328; ++x)
            mask.GetScanLine(int(y))[x] = x >= 50 && x < 100 && y >= 50 && y < 100 ? 0 : 255;

    // CombiMask has to run before PrintO, which sends the overlay as it stands by then. It
    // enlarges the mask passed in to the overlay's size, as the two size checks below show, so the
    // caller's own image is changed.
    EXPECT_TRUE(ribbon->CombiMask(&mask));
    Sent sent = capture([&] { return ribbon->PrintO(); });

    EXPECT_EQ(mask.GetWidth(), 656u);
    EXPECT_EQ(mask.GetHeight(), 1016u);
    EXPECT_EQ(sent.lines(),
              (Lines {"SetO 0,0 656x1016 dpi=1", "OverCort 656x1016 top=0 rbn=4 data=666496"}));
    // The area (rows and columns 100 to 199 from the top) grows by the margin
    // of 2 dots in every direction; beyond that the overlay stays.
    auto overlay = sent.panel("OverCort");
    auto ink = [&](unsigned x, unsigned row) { return inkAt(overlay, 656, 1016, x, row); };
    EXPECT_EQ(ink(150, 150), 0);
    EXPECT_EQ(ink(150, 98), 0);
    EXPECT_EQ(ink(150, 201), 0);
    EXPECT_EQ(ink(98, 150), 0);
    EXPECT_EQ(ink(150, 96), 200);
    EXPECT_EQ(ink(150, 203), 200);
    EXPECT_EQ(ink(96, 150), 200);
    EXPECT_EQ(ink(203, 150), 200);
    EXPECT_EQ(ink(500, 800), 200);
}

} // namespace
} // namespace kelvo::test
