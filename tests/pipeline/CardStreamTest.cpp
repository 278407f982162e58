// Whole jobs through the real filter: raster pages in, the decoded command
// stream out. The table reads as model, options, pages -> what the printer
// receives, command by command.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "Listing.h"
#include "StreamDecoder.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

// A card design: a blue background with two pure black boxes on rows 600..699
// from the top, one at columns 100..249 and one at 480..579 (on the magnetic
// stripe band, which stays colour when the rest of a VU5820 card is rewritable),
// so every colour panel and the black panel carry ink.
bool inBlackBox(unsigned x, unsigned y)
{
    // The upper bounds are exclusive: column 249 is in the first box and 250 is not, row 699 is in
    // and 700 is not. The page's fill and the panel check in
    // BlackPanelCarriesTheBoxesCountedFromThePageTop share this test, so moving a box moves the
    // expected ink with it.
    return y >= 600 && y < 700 && ((x >= 100 && x < 250) || (x >= 480 && x < 580));
}

// The defaults give the 656x1016 page at 300 dpi used for the K210C and VU5820. Other models pass
// their own size, 648 wide for the K210RW. The boxes keep their pixel coordinates whatever the
// size.
RasterPage colourPage(unsigned width = 656, unsigned height = 1016, unsigned res = 300)
{
    RasterPage page = solidPage(40, 120, 200, width, height, res);
    // Red, green and blue are all 0 inside a box, so the box is pure black and not merely dark.
    // The background repeats the 40, 120, 200 given to solidPage above, and the two must stay
    // equal for the page to be one design.
    page.fill = [](unsigned x, unsigned y, unsigned char* px) {
        bool box = inBlackBox(x, y);
        px[0] = box ? 0 : 40;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : 200;
    };
    return page;
}

// Black on rows 100..199 from the top, white elsewhere.
RasterPage blackRowsPage()
{
    RasterPage page = whitePage();
    // The ink starts and ends away from the page edges, so a driver that trims blank rows sends a
    // band of 100 rows rather than the whole 1016.
    page.fill = [](unsigned, unsigned y, unsigned char* px) {
        px[0] = px[1] = px[2] = (y >= 100 && y < 200) ? 0 : 255;
    };
    return page;
}

RasterPage q452Page() { return colourPage(1324, 2112, 600); }

// The text members are plain pointers that own nothing, so whatever they point to has to outlive
// the tests. Literals do, and the joined listings are kept in statics inside streamCases() for
// this reason.
struct StreamCase {
    const char* name;
    const char* model;
    const char* options;
    std::vector<RasterPage> pages;
    const char* listing;
};

// The panels carry one byte per pixel: 656 * 1016 = 666496. A change of page size therefore
// changes w, h and data together.
const char* const kYmckoFront = R"(SetYMC x=0 y=0 w=656 h=1016 dpi=DPI_300_300
Panel "Yellow" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
Panel "Magenta" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
Panel "Cyan" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
SetK x=0 y=0 w=656 h=1016 dpi=DPI_300_300
Panel "Black" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
SetO x=0 y=0 w=656 h=1016 dpi=DPI_300_300
Panel "OverCort" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
)";

// One byte per pixel again, 1324 * 2112 = 2796288, but with no Set commands ahead of the panels.
const char* const kQ452Panels =
    R"(Panel "Yellow" w=1324 h=2112 top=0 rbn=0 print=0 side=0 data=2796288
Panel "Magenta" w=1324 h=2112 top=0 rbn=0 print=0 side=0 data=2796288
Panel "Cyan" w=1324 h=2112 top=0 rbn=0 print=0 side=0 data=2796288
Panel "Black" w=1324 h=2112 top=0 rbn=0 print=0 side=0 data=2796288
)";

// The two bitmaps are packed at one bit per pixel: 656 / 8 = 82 bytes a row, times 1016 rows, is
// 83312. The settings stand between RWEnter and RWLeave, and the bitmaps follow after RWLeave.
const char* const kVu5820Rewritable = R"(RWEnter
RWCardType "mblack"
RWPrintTemperature 10
RWContrast 10
RWPrintSpeed 10
RWErasingTemperature 10
RWLeave
Panel "WrBitMap" w=656 h=1016 top=0 rbn=0 print=0 side=0 data=83312
Panel "ErBitMap" w=656 h=1016 top=0 rbn=0 print=0 side=0 data=83312
)";

// Taking std::string parts lets literals, the listing constants and built strings be mixed in one
// call. Parts are joined with nothing between them, so each must bring its own newline.
std::string cat(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += p;
    return s;
}

// The strings are function statics declared before the table, because the table stores their
// c_str() pointers. They are built first and never changed, so the pointers stay valid; a
// non-static string here would leave a dangling listing.
const std::vector<StreamCase>& streamCases()
{
    static const std::string k210One = cat({"FeedCard type=0\n", kYmckoFront, "OutCard\n"});
    static const std::string k210Two =
        cat({"FeedCard type=0\n", kYmckoFront, "ReverseCard\n", kYmckoFront, "OutCard\n"});
    // The page is 648 columns wide here, so an image holds 648 / 8 = 81 bytes a row and 81 * 1016
    // = 82296 in all. There is no FeedCard or OutCard: RWCardInput and RWCardOut take their place
    // in this sequence.
    static const std::string k211One = R"(RWCardType "mblack"
RWCardInput "F"
RWCardOutput "a"
RWPrintTemperature 10
RWContrast 10
RWPrintSpeed 10
RWErasingTemperature 10
RWSerialStart
RWSetCardSurface
RWImage data=82296
RWEraseImage data=82296
RWCardOut
)";
    static const std::string q452One =
        cat({"FeedCard type=0\nCardType type=0 mode=0\n", kQ452Panels,
             "Transfer\nOutCard\nCardType type=0 mode=1\n"});
    // The two CardType commands frame the card, not the side: mode=0 comes once after feeding and
    // mode=1 once after OutCard. Transfer comes once per side, and the first has to precede
    // ReverseCard.
    static const std::string q452Two =
        cat({"FeedCard type=0\nCardType type=0 mode=0\n", kQ452Panels, "Transfer\nReverseCard\n",
             kQ452Panels, "Transfer\nOutCard\nCardType type=0 mode=1\n"});
    static const std::string vuOne =
        cat({"FeedCard type=0\n", kYmckoFront, kVu5820Rewritable, "OutCard\n"});
    // Each side is finished, colour panels and then rewritable bitmaps, before the card is turned.
    static const std::string vuTwo =
        cat({"FeedCard type=0\n", kYmckoFront, kVu5820Rewritable, "ReverseCard\n", kYmckoFront,
             kVu5820Rewritable, "OutCard\n"});
    // Only the black panel follows ResolutionMono: its height doubles to 2032 and its data to 656
    // * 2032 = 1332992, while colour and overcoat stay at 300x300.
    static const std::string k210MonoRes = R"(FeedCard type=0
SetYMC x=0 y=0 w=656 h=1016 dpi=DPI_300_300
Panel "Yellow" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
Panel "Magenta" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
Panel "Cyan" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
SetK x=0 y=0 w=656 h=2032 dpi=DPI_300_600
Panel "Black" w=656 h=2032 top=0 rbn=4 print=0 side=0 data=1332992
SetO x=0 y=0 w=656 h=1016 dpi=DPI_300_300
Panel "OverCort" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496
OutCard
)";
    // Only the inked rows are sent: page rows 100..199 become y=100 and h=100, with 656 * 100 =
    // 65600 bytes. No colour or overcoat panel appears with this ribbon.
    static const std::string k210KOnly = R"(FeedCard type=0
SetK x=0 y=100 w=656 h=100 dpi=DPI_300_300
Panel "Black" w=656 h=100 top=100 rbn=10 print=0 side=0 data=65600
OutCard
)";
    // The erase area around the ISO stripe leaves the rest of the card to colour.
    // clang-format off
    static const std::vector<StreamCase> cases = {
        {"K210C_OneSided_YMCKO", "k210c", "", {colourPage()}, k210One.c_str()},
        {"K210C_TwoSided_YMCKO", "k210c", "DualSidePrinting=On", {colourPage(), colourPage()},
         k210Two.c_str()},
        {"K210C_BlackPanel300x600", "k210c", "ResolutionMono=300x600", {colourPage()},
         k210MonoRes.c_str()},
        {"K210C_KOnlyBand", "k210c", "Rbn=KOnly", {blackRowsPage()}, k210KOnly.c_str()},
        {"K210RW_OneSided", "k210rw", "", {colourPage(648)}, k211One.c_str()},
        {"Q452_OneSided_YMCK", "q452", "Rbn=YMCK", {q452Page()}, q452One.c_str()},
        {"Q452_TwoSided_YMCK", "q452", "Rbn=YMCK DualSidePrinting=On", {q452Page(), q452Page()},
         q452Two.c_str()},
        {"VU5820_OneSided_Area0", "vu5820", "Erase=ISO", {colourPage()}, vuOne.c_str()},
        {"VU5820_TwoSided_Areas0And0", "vu5820", "Erase=ISO EraseBack=ISO DualSidePrinting=On",
         {colourPage(), colourPage()}, vuTwo.c_str()},
        {"K210C_BlankPage", "k210c", "", {whitePage()}, "FeedCard type=0\nOutCard\n"},
        {"K210C_BlankBackIsNotTurned", "k210c", "DualSidePrinting=On",
         {colourPage(), whitePage()}, k210One.c_str()},
        {"Q452_BlankPage", "q452", "", {whitePage(1324, 2112, 600)},
         "FeedCard type=0\nCardType type=0 mode=0\nOutCard\nCardType type=0 mode=1\n"},
    };
    // clang-format on
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class CardStreamTest : public ::testing::TestWithParam<StreamCase> {};

struct Job {
    FilterRun run;
    kelvo::decode::Decoded decoded;
    std::string listing;
};

// Runs one job and makes the checks that hold for every job, so callers test only what is special
// to theirs. The model serves only to pick the PPD and is ignored when a ppd is given. The checks
// are EXPECT ones because GoogleTest's ASSERT macros cannot be used in a function that returns a
// value.
Job runJob(const std::string& model, const std::string& options,
           const std::vector<RasterPage>& pages, const TempDir& dir, const std::string& ppd = "",
           const std::string& dataDir = "")
{
    std::string raster = dir.file("job.ras");
    EXPECT_TRUE(writeRaster(raster, pages));
    FilterOptions o;
    // These are the usual CUPS filter arguments: job id, user, title, copies and options. The
    // sixth, a file name, is left out, so the raster comes from standard input.
    o.args = {"1", "user", "title", "1", options};
    o.stdinFile = raster;
    o.ppd = ppd.empty() ? ppdPath(model) : ppd;
    o.logDir = dir.path();
    o.dataDir = dataDir;
    Job job {runFilter(o), {}, {}};
    // The span only views job.run.out, so it is taken after the run has been stored in the job.
    auto bytes =
        std::span(reinterpret_cast<const unsigned char*>(job.run.out.data()), job.run.out.size());
    job.decoded = kelvo::decode::decodeStream(bytes);
    job.listing = kelvo::decode::formatListing(job.decoded.commands);
    // The exit status says whether the spooler was told of a lost card.
    const bool failed = !spoolerLines(job.run.err, "ERROR: ").empty();
    // Ties the two ways of reporting a failure together: an ERROR line without exit status 1, or
    // status 1 without such a line, fails the test. Callers that expect a lost card can then check
    // the status alone.
    EXPECT_EQ(job.run.exitStatus, failed ? 1 : 0) << job.run.err;
    EXPECT_EQ(withoutSpoolerLines(job.run.err), "");
    // The error is dereferenced only when the expectation fails, since GoogleTest evaluates the
    // streamed message only then.
    EXPECT_TRUE(job.decoded.ok()) << kelvo::decode::formatError(*job.decoded.error);
    return job;
}

} // namespace

TEST_P(CardStreamTest, PrinterReceivesTheCardSequence)
{
    const StreamCase& c = GetParam();
    TempDir dir;
    Job job = runJob(c.model, c.options, c.pages, dir);
    EXPECT_EQ(job.listing, c.listing);
    // Joining both kinds of line and comparing with the empty string demands that the job produced
    // neither errors nor warnings.
    EXPECT_EQ(spoolerLines(job.run.err, "ERROR: ") + spoolerLines(job.run.err, "WARNING: "), "");
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Golden, CardStreamTest, ::testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardStream, BlackPanelCarriesTheBoxesCountedFromThePageTop)
{
    TempDir dir;
    Job job = runJob("k210c", "", {colourPage()}, dir);
    auto black = std::find_if(job.decoded.commands.begin(), job.decoded.commands.end(),
                              [](const auto& c) { return c.name == "Black"; });
    // Has to stop the test here, as the loops below dereference the iterator.
    ASSERT_NE(black, job.decoded.commands.end());
    // The K210C's panels run upward from the page bottom: page row r is panel row 1015 - r.
    for (unsigned row = 0; row < 1016; ++row) {
        for (unsigned x = 0; x < 656; ++x) {
            // For page row 600 and column 100 the index is (1015 - 600) * 656 + 100 = 272340,
            // which must hold 255, full ink. ASSERT ends the test at the first wrong pixel instead
            // of reporting up to 666496 of them.
            ASSERT_EQ(black->data[(1015 - row) * 656 + x], inBlackBox(x, row) ? 255 : 0)
                << "row " << row << " column " << x;
        }
    }
}

// A K210C card side is over 3 MB: it reaches the backend in a few writes, a
// panel with the commands before it in each, not in hundreds of small ones.
// The log folder is refused (others may write to it), so every write call but
// those of the spooler's lines carries the stream.
TEST(CardStream, ACardSideLeavesInAFewWrites)
{
#ifdef KELVO_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime writes to its own pipes, counted as the filter's";
#endif
    TempDir dir;
    const std::string logs = dir.file("logs");
    std::filesystem::create_directory(logs);
    // The mode is set separately because the one given at creation is subject to the umask, which
    // normally takes away write access for others.
    std::filesystem::permissions(logs, std::filesystem::perms::all);
    const std::string raster = dir.file("job.ras");
    ASSERT_TRUE(writeRaster(raster, {colourPage()}));
    FilterOptions o;
    o.stdinFile = raster;
    o.ppd = ppdPath("k210c");
    o.logDir = logs;
    const FilterRun run = runFilter(o);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Five panels of 666496 bytes make 3332480, so this confirms that a whole side was sent before
    // its writes are counted.
    ASSERT_GT(run.out.size(), 3'000'000u);
    // A negative count would slip under the upper limit below, so it is ruled out first.
    ASSERT_GE(run.writeCalls, 0);
    // Counts one write for each line on standard error and takes these off the total, leaving the
    // writes of the stream.
    const long spoolerWrites = static_cast<long>(countOf(run.err, "\n"));
    EXPECT_LE(run.writeCalls - spoolerWrites, 8) << run.err;
}

TEST(CardStream, ThreePageTwoSidedJobPrintsTheLastFrontAlone)
{
    TempDir dir;
    Job job =
        runJob("k210c", "DualSidePrinting=On", {colourPage(), colourPage(), colourPage()}, dir);
    // Pages 1 and 2 fill the first card. Page 3 has no partner, so it gets a card of its own that
    // is never reversed.
    EXPECT_EQ(job.listing, cat({"FeedCard type=0\n", kYmckoFront, "ReverseCard\n", kYmckoFront,
                                "OutCard\nFeedCard type=0\n", kYmckoFront, "OutCard\n"}));
    EXPECT_EQ(countOf(job.run.log, "Only one page but selected duplex, print last page"), 1u);
    // One printer is created per card, not per page: two for these three pages.
    EXPECT_EQ(countOf(job.run.log, "Create printer :K210C"), 2u);
}

TEST(CardStream, UnsupportedRibbonFeedsNoCard)
{
    TempDir dir;
    // The PPD choice YMCK now carries code 5, for which the filter creates no ribbon on this
    // model.
    std::string ppd = ppdWithCode(dir, "k210c", "*Rbn YMCK/", "5");
    Job job = runJob("k210c", "Rbn=YMCK", {colourPage(), colourPage()}, dir, ppd);
    // The ribbon is settled before any command leaves, so not even FeedCard is sent.
    EXPECT_EQ(job.run.out, "");
    EXPECT_NE(job.run.log.find("LOG_ERROR Create ribbon failed"), std::string::npos);
    EXPECT_EQ(job.run.exitStatus, 1);
    // The second page is never started: the failure on the first ends the job.
    EXPECT_EQ(countOf(job.run.log, "StartPage method in."), 1u);
}

// The card is turned whatever its back holds.
TEST(CardStream, Vu5820TurnsATwoSidedCardWithANothingToPrintBack)
{
    TempDir dir;
    Job job = runJob("vu5820", "DualSidePrinting=On Erase=ISO PrintAreaB=Colour",
                     {colourPage(), whitePage()}, dir);
    // The back adds nothing between ReverseCard and OutCard. The K210C differs here: with a blank
    // back it leaves ReverseCard out, as K210C_BlankBackIsNotTurned shows.
    EXPECT_EQ(job.listing,
              cat({"FeedCard type=0\n", kYmckoFront, kVu5820Rewritable, "ReverseCard\nOutCard\n"}));
}

// A print area outside 0..2 is refused when the settings are read.
TEST(CardStream, Vu5820PrintAreaCodeOutOfRangeKeepsBothParts)
{
    TempDir dir;
    std::string ppd = ppdWithCode(dir, "vu5820", "*PrintArea Colour/", "3");
    Job job = runJob("vu5820", "PrintArea=Colour Erase=ISO", {colourPage()}, dir, ppd);
    // Code 3 leaves the setting at 0, and the listing below is then the same as that of a job with
    // no PrintArea option.
    EXPECT_NE(job.run.log.find("VU5820 PrintArea idx:3, vu5820PrintArea:0"), std::string::npos);
    EXPECT_EQ(job.listing, cat({"FeedCard type=0\n", kYmckoFront, kVu5820Rewritable, "OutCard\n"}));
}

TEST(CardStream, Vu5820WithoutItsEraseMaskPrintsNoColour)
{
    TempDir dir;
    TempDir data;
    // Works on a copy, so that removing the mask does not disturb the build's data folder or the
    // other tests that use it.
    std::filesystem::copy(buildDataDir(), data.path(), std::filesystem::copy_options::recursive);
    std::filesystem::remove(data.path() + "/card5820_driver/bin/erasing_ISO.bmp");
    Job job = runJob("vu5820", "Erase=ISO", {colourPage()}, dir, "", data.path() + "/");
    // The stand-in mask is all black: the whole side is rewritable area.
    EXPECT_EQ(job.listing, cat({"FeedCard type=0\n", kVu5820Rewritable, "OutCard\n"}));
}

TEST(CardStream, K210RWDropsATwoSidedCardWithAnError)
{
    TempDir dir;
    // The K210RW's own PPD offers no two-sided printing; an old or foreign one may.
    std::string ppd = ppdWithOption(dir, "k210rw",
                                    "*OpenUI *DualSidePrinting/Two-sided: PickOne\n"
                                    "*DefaultDualSidePrinting: On\n"
                                    "*DualSidePrinting On/Two-sided: \"1\"\n"
                                    "*CloseUI: *DualSidePrinting\n");
    // The options are empty: two-sided printing comes from the PPD's default alone. Three pages
    // make one complete two-sided card and one page left over.
    Job job = runJob("k210rw", "", {colourPage(648), colourPage(648), colourPage(648)}, dir, ppd);
    // The complete card 1 is not printed; the odd last page prints one-sided.
    EXPECT_EQ(countOf(job.listing, "RWCardOut\n"), 1u);
    EXPECT_NE(job.run.log.find("LOG_ERROR Two-sided printing is not available"), std::string::npos);
    // The job still reports failure although its last page was printed, because one card was lost.
    EXPECT_EQ(job.run.exitStatus, 1);
}

// Describes one header field made invalid and how the refusal is reported. When field is null,
// reason is null too and must not be read.
struct BadHeader {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*breakPage)(RasterPage&);
    const char* field;  // the field the filter names; null where libcups refuses the header
    const char* reason; // why the spooler is told the page was not printed
};

void PrintTo(const BadHeader& c, std::ostream* os) { *os << c.name; }

class BadHeaderTest : public ::testing::TestWithParam<BadHeader> {};

TEST_P(BadHeaderTest, PageIsRefusedAndNoCardIsFed)
{
    TempDir dir;
    RasterPage page = colourPage();
    GetParam().breakPage(page);
    // A good page follows the bad one, so the empty output also shows that the job does not carry
    // on with the next page.
    Job job = runJob("k210c", "", {page, colourPage()}, dir);
    EXPECT_EQ(job.run.out, "");
    EXPECT_EQ(job.run.exitStatus, 1);
    // The raster library rejects such a header before the filter starts a page: a line of 656 * 3
    // + 4 = 1972 bytes does not match 656 pixels of 3 bytes, 1968. The early return also keeps the
    // null pointers out of the string building below.
    if (GetParam().field == nullptr) {
        EXPECT_EQ(countOf(job.run.log, "StartPage method in."), 0u);
        return;
    }
    EXPECT_NE(
        job.run.log.find(std::string("LOG_ERROR Unsupported raster page: ") + GetParam().field),
        std::string::npos)
        << job.run.log;
    // Compares all the ERROR lines at once, so a second one, for the page that follows, would fail
    // too.
    EXPECT_EQ(spoolerLines(job.run.err, "ERROR: "),
              std::string("ERROR: Page 1 was not printed: ") + GetParam().reason + "\n");
    EXPECT_EQ(countOf(job.run.log, "StartPage method in."), 1u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, BadHeaderTest,
    ::testing::Values(
        BadHeader {"Depth32", [](RasterPage& p) { p.bitsPerPixel = 32; }, "cupsBitsPerPixel",
                   "only 8-bit grey and 24-bit RGB pages can be printed"},
        BadHeader {"Banded", [](RasterPage& p) { p.colorOrder = CUPS_ORDER_BANDED; },
                   "cupsColorOrder", "only chunky pixels can be printed"},
        BadHeader {"LineLength", [](RasterPage& p) { p.bytesPerLine = 656 * 3 + 4; }, nullptr,
                   nullptr},
        BadHeader {"Huge", [](RasterPage& p) { p.width = 30000; p.height = 2; }, "cupsWidth",
                   "the page is larger than a card"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(CardStream, TruncatedPageStopsTheJob)
{
    TempDir dir;
    RasterPage cut = colourPage();
    // Keeps 984000 bytes, the first 500 of the 1016 rows, so the header is valid and the read
    // fails partway through the page.
    cut.truncateTo = 656 * 3 * 500;
    Job job = runJob("k210c", "", {cut}, dir);
    // Nothing is sent for the rows that did arrive: a page has to be read whole before its card is
    // fed.
    EXPECT_EQ(job.run.out, "");
    EXPECT_NE(job.run.log.find("LOG_ERROR cupsRasterReadPixels error."), std::string::npos);
    EXPECT_EQ(countOf(job.run.log, "StartPage method in."), 1u);
    EXPECT_EQ(job.run.exitStatus, 1);
}
