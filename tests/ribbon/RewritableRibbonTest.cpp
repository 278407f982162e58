// The rewritable-card ribbons: packed print and erase images from rendered
// pages and erase mask files, and the commands that carry them.

#include <algorithm>
#include <cstdio>

#include "Image/MaskPalette.h"
#include "Ribbon/AreaMaskCache.h"
#include "Ribbon/RbnRW.h"
#include "Ribbon/RbnRW2.h"
#include "ribbon/RibbonSide.h"

namespace kelvo::test {
namespace {

// Cases are shown by name in test listings.
using kelvo::test::PrintTo;

using Lines = std::vector<std::string>;

// Bit of the dot in column x and row (from the card top) of a packed image.
int bitAt(std::span<const unsigned char> packed, unsigned width, unsigned x, unsigned row)
{
    const size_t rowBytes = (width + 7) / 8;
    return (packed[row * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// Every dot of a packed 1016-row image against the expected bit.
void expectBits(std::span<const unsigned char> packed, unsigned width,
                const std::function<bool(unsigned, unsigned)>& set)
{
    ASSERT_EQ(packed.size(), size_t((width + 7) / 8) * 1016);
    int mismatches = 0;
    for (unsigned row = 0; row < 1016; ++row) {
        for (unsigned x = 0; x < width; ++x) {
            int want = set(x, row) ? 1 : 0;
            if (bitAt(packed, width, x, row) != want && ++mismatches <= 5)
                ADD_FAILURE() << "column " << x << ", row " << row << " should be " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

auto inRect(unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    return [=](unsigned x, unsigned row) { return x >= x0 && x < x1 && row >= y0 && row < y1; };
}

bool nothing(unsigned, unsigned) { return false; }

bool everything(unsigned, unsigned) { return true; }

// A rendered side on a rewritable ribbon: the print image, then the erase
// image, each one packed 1-bit panel.
struct SendCase {
    const char* name;
    const char* model;
    const char* options;
    unsigned width;
    std::function<std::unique_ptr<RbnType>(const JobInfo&, std::unique_ptr<xImage>)> build;
    unsigned x0, y0, x1, y1; // the black square of the page, printed as is
    Lines lines;
    // The print and erase images as sent.
    std::function<std::span<const unsigned char>(const Sent&)> printImage, eraseImage;
    bool (*erased)(unsigned, unsigned);
    const char* printLog; // logged before the print image, then eraseLog
    const char* eraseLog;
    std::function<void(const std::string& log, const std::string& folder)> more;
};

class RewritableSendTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(RewritableSendTest, SendsPrintImageThenEraseImage)
{
    const SendCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page(c.model, c.options, c.width, 1016, 300);
    auto ribbon =
        c.build(page.job, rasterPage(c.width, 1016, square(c.x0, c.y0, c.x1, c.y1, kBlack)));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    EXPECT_EQ(sent.lines(), c.lines);
    expectBits(c.printImage(sent), c.width, inRect(c.x0, c.y0, c.x1, c.y1));
    expectBits(c.eraseImage(sent), c.width, c.erased);
    const std::string text = log.text();
    EXPECT_LT(text.find(c.printLog), text.find(c.eraseLog));
    if (c.more)
        c.more(text, page.job.ConfigFolder());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Models, RewritableSendTest,
    ::testing::Values(
        // Without a mask file nothing is erased.
        SendCase{"K210RWWithoutMaskErasesNothing", "k210rw", "", 648,
                 [](const JobInfo& job, std::unique_ptr<xImage> page) -> std::unique_ptr<RbnType> {
                     return buildSide<RbnRW>(job, std::move(page));
                 },
                 16, 100, 32, 200, {"RWImage data=82296", "RWEraseImage data=82296"},
                 [](const Sent& s) { return s.data(decode::Op::RWImage); },
                 [](const Sent& s) { return s.data(decode::Op::RWEraseImage); },
                 nothing, "Print RW image function", "Print Erase function",
                 [](const std::string& log, const std::string& folder) {
                     EXPECT_NE(log.find("EraseMask is " + folder + "erasing_black.bmp"), std::string::npos);
                     EXPECT_NE(log.find("Load EraseMask failed, Create: 1"), std::string::npos);
                 }},
        // Without a mask file the whole card is rewritable.
        SendCase{"VU5820WithoutMaskErasesTheWholeCard", "vu5820", "Bidi=Off", 656,
                 [](const JobInfo& job, std::unique_ptr<xImage> page) -> std::unique_ptr<RbnType> {
                     return buildSide<RbnRW2>(job, std::move(page), false);
                 },
                 600, 1000, 656, 1016,
                 {"WrBitMap 656x1016 top=0 rbn=0 data=83312", "ErBitMap 656x1016 top=0 rbn=0 data=83312"},
                 [](const Sent& s) { return s.panel("WrBitMap"); },
                 [](const Sent& s) { return s.panel("ErBitMap"); },
                 everything, "Print RW2 image function", "Print RW2 Erase function", nullptr}),
    CaseName());
// clang-format on

struct HalftoneCase {
    const char* name;
    const char* options;
    unsigned char grey;
    bool dark;
};

class RewritableHalftoneTest : public ::testing::TestWithParam<HalftoneCase> {};

TEST_P(RewritableHalftoneTest, HalftoneSettingDecidesTheDots)
{
    const HalftoneCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page("k210rw", c.options, 648, 1016, 300);
    Rgb grey {c.grey, c.grey, c.grey};
    auto ribbon =
        buildSide<RbnRW>(page.job, rasterPage(648, 1016, [&](unsigned, unsigned) { return grey; }));

    Sent sent = capture([&] { return ribbon->PrintImage(); });

    expectBits(sent.data(decode::Op::RWImage), 648, c.dark ? everything : nothing);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Threshold, RewritableHalftoneTest,
    ::testing::Values(HalftoneCase{"ThresholdBelow128", "Halftone=Threshold", 127, true},
                      HalftoneCase{"ThresholdAt128", "Halftone=Threshold", 128, false},
                      HalftoneCase{"ErrorDiffusionBlack", "", 0, true},
                      HalftoneCase{"ClusteredWhite", "Halftone=LineScreen", 255, false}),
    CaseName());
// clang-format on

// Erase mask files of several forms, all black on columns 64 to 127 and rows
// 200 to 299 of the card as drawn.
struct EraseMaskForm {
    const char* name;
    unsigned width, height, bpp;
    bool minIsWhite;
    std::function<bool(unsigned, unsigned)> dark;
    bool invertedLogged;
};

class EraseMaskTest : public ::testing::TestWithParam<EraseMaskForm> {};

TEST_P(EraseMaskTest, EraseBitsLieOnTheMasksBlackPixels)
{
    const EraseMaskForm& form = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page("k210rw", "Erase=ISO", 648, 1016, 300);
    saveMask(DataDir::folderOf(page.job) + "erasing_ISO.bmp", form.width, form.height, form.bpp,
             form.minIsWhite, form.dark);
    auto ribbon = buildSide<RbnRW>(page.job, rasterPage(648, 1016, square(0, 0, 0, 0, kBlack)));

    Sent sent = capture([&] { return ribbon->SendOnePage(); });

    EXPECT_TRUE(sent.result);
    expectBits(sent.data(decode::Op::RWEraseImage), 648, inRect(64, 200, 128, 300));
    expectBits(sent.data(decode::Op::RWImage), 648, nothing);
    std::string text = log.text();
    EXPECT_EQ(form.invertedLogged, text.find("EraseMask is FIC_MINISBLACK") != std::string::npos);
    EXPECT_EQ(text.find("Load EraseMask failed"), std::string::npos);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, EraseMaskTest,
    ::testing::Values(
        EraseMaskForm{"BilevelMinIsBlack", 648, 1016, 1, false, inRect(64, 200, 128, 300), true},
        EraseMaskForm{"BilevelMinIsWhite", 648, 1016, 1, true, inRect(64, 200, 128, 300), false},
        // Stored in landscape: the card's top lies at the picture's right.
        EraseMaskForm{
            "Landscape", 1016, 648, 1, false,
            [](unsigned x, unsigned row) { return inRect(64, 200, 128, 300)(row, 1015 - x); },
            true},
        EraseMaskForm{"GreyHalfSize", 324, 508, 8, false, inRect(32, 100, 64, 150), true}),
    CaseName());
// clang-format on

struct AreaCase {
    const char* name;
    const char* options;
    unsigned x0, x1; // erased columns on row 250
    unsigned y0, y1; // erased rows in column 150
};

class RewritableAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(RewritableAreaTest, OffsetsShiftTheMaskAndTheMarginShrinksIt)
{
    const AreaCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page("vu5820", c.options, 656, 1016, 300);
    // Black on columns 100 to 199 and rows 200 to 299 of the card as drawn,
    // in the mask that Erase=Whole selects.
    saveMask(DataDir::folderOf(page.job) + "erasing_black.bmp", 656, 1016, 8, false,
             inRect(100, 200, 200, 300));
    auto ribbon =
        buildSide<RbnRW2>(page.job, rasterPage(656, 1016, square(0, 0, 0, 0, kBlack)), false);

    Sent sent = capture([&] { return ribbon->PrintErase(); });

    auto erase = sent.panel("ErBitMap");
    ASSERT_EQ(erase.size(), 83312u);
    for (unsigned x = 0; x < 656; ++x)
        EXPECT_EQ(bitAt(erase, 656, x, 250), x >= c.x0 && x < c.x1 ? 1 : 0) << "column " << x;
    for (unsigned row = 0; row < 1016; ++row)
        EXPECT_EQ(bitAt(erase, 656, 150, row), row >= c.y0 && row < c.y1 ? 1 : 0) << "row " << row;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, RewritableAreaTest,
    ::testing::Values(
        AreaCase{"AsDrawn", "Erase=Whole MarginOfErasable=Dots0", 100, 200, 200, 300},
        AreaCase{"DefaultMargin", "Erase=Whole", 102, 198, 202, 298},
        // A positive vertical offset moves the area towards the card top.
        AreaCase{"PositiveOffsets",
                 "Erase=Whole MarginOfErasable=Dots0 HorOffsetOfErasable=Plus5 VerOffsetOfErasable=Plus3", 105,
                 205, 197, 297},
        AreaCase{"NegativeOffsetsAndMargin",
                 "Erase=Whole HorOffsetOfErasable=Minus10 VerOffsetOfErasable=Minus4", 92, 188, 206, 302}),
    CaseName());
// clang-format on

struct SideCase {
    const char* name;
    int page;
    bool whiteMask; // the back's setting selects the drawn mask
};

class RewritableSideTest : public ::testing::TestWithParam<SideCase> {};

TEST_P(RewritableSideTest, EachSideUsesItsOwnEraseSetting)
{
    const SideCase& c = GetParam();
    LogCapture log;
    DataDir data;
    PageJob page("vu5820", "DualSidePrinting=On Erase=Whole EraseBack=White", 656, 1016, 300,
                 c.page);
    std::string folder = DataDir::folderOf(page.job);
    saveMask(folder + "erasing_white.bmp", 656, 1016, 8, false, inRect(0, 0, 656, 100));
    auto ribbon =
        buildSide<RbnRW2>(page.job, rasterPage(656, 1016, square(0, 0, 0, 0, kBlack)), false);

    Sent sent = capture([&] { return ribbon->PrintErase(); });

    // The front's mask file is missing: its whole panel is erased.
    if (c.whiteMask)
        expectBits(sent.panel("ErBitMap"), 656, inRect(0, 0, 656, 98));
    else
        expectBits(sent.panel("ErBitMap"), 656, everything);
    std::string mask = c.whiteMask ? "erasing_white.bmp" : "erasing_black.bmp";
    EXPECT_NE(log.text().find("EraseMask is " + folder + mask), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Pages, RewritableSideTest,
                         ::testing::Values(SideCase {"Front", 1, false},
                                           SideCase {"Back", 2, true}),
                         CaseName());

TEST(RewritableRibbonTest, EraseMaskNamesBySetting)
{
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_BLACK), "erasing_black.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_WHITE), "erasing_white.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_ISO), "erasing_ISO.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_AFNOR), "erasing_AFNOR.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_MAGNETIC), "erasing_Magnetic.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_CUSTOM), "erasing_custom.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(RW_ERASING_CUSTOM_R), "erasing_custom_r.bmp");
    EXPECT_EQ(RbnRW::GetEraseMask(static_cast<rw_erasing_e>(7)), "");
}

TEST(RewritableRibbonTest, LoadAndFormatMaskRefusesNoImageAndSubstitutesBlack)
{
    LogCapture log;
    EXPECT_FALSE(RbnRW2::LoadAndFormatMask("/nonexistent.bmp", nullptr, 656, 1016, 0, 0,
                                           RowOrder::TopFirst));
    xImage mask;
    EXPECT_TRUE(
        RbnRW2::LoadAndFormatMask("/nonexistent.bmp", &mask, 656, 2032, 0, 0, RowOrder::TopFirst));
    ASSERT_EQ(mask.GetWidth(), 656u);
    ASSERT_EQ(mask.GetHeight(), 2032u);
    ASSERT_EQ(mask.GetBpp(), 8u);
    const unsigned char* bits = mask.GetBits();
    EXPECT_TRUE(
        std::all_of(bits, bits + mask.GetDataSize(), [](unsigned char v) { return v == 0; }));
    EXPECT_NE(log.text().find("Color type is 1"), std::string::npos);
}

std::vector<unsigned char> AllBytes(const xImage& image)
{
    return {image.GetBits(), image.GetBits() + image.GetDataSize()};
}

// Every side of a job reads the same rewritable-area mask: it is made once
// and handed out again with the same pixels and palette, while a side with
// other offsets or a replaced file gets a mask of its own.
TEST(RewritableRibbonTest, AreaMaskIsMadeOnceAJobAndAgainForAnotherFileOrOffset)
{
    TempDir dir;
    const std::string path = dir.file("area.bmp");
    const auto saveArea = [&](unsigned left) {
        const std::string fresh = dir.file("fresh.bmp");
        saveMask(fresh, 656, 1016, 1, true,
                 [left](unsigned x, unsigned row) { return x >= left && row >= 100 && row < 400; });
        ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
    };
    saveArea(100);
    AreaMaskCache job;
    JobLocal<AreaMaskCache>::Scope installed {job};
    LogCapture log;
    const auto load = [&](int horOffset) {
        xImage mask;
        EXPECT_TRUE(RbnRW2::LoadAndFormatMask(path.c_str(), &mask, 656, 1016, horOffset, 0,
                                              RowOrder::TopFirst));
        return mask;
    };
    const xImage first = load(0);
    const xImage again = load(0);
    ASSERT_EQ(again.GetBpp(), 8u);
    EXPECT_EQ(AllBytes(again), AllBytes(first));
    EXPECT_EQ(MaskBlack(again), MaskBlack(first));
    EXPECT_EQ(again.GetColorType(), first.GetColorType());
    // The side's log reads the same whether the mask was made or kept.
    size_t logged = 0;
    for (size_t at = log.text().find("Color type is"); at != std::string::npos;
         at = log.text().find("Color type is", at + 1))
        ++logged;
    EXPECT_EQ(logged, 2u);

    EXPECT_NE(AllBytes(load(5)), AllBytes(first));
    saveArea(300);
    EXPECT_NE(AllBytes(load(0)), AllBytes(first));
}

} // namespace
} // namespace kelvo::test
