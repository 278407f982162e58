// The printer application as IPP clients meet it: started on a private port
// with printers on the emulated device, driven by ipptool. Every card it sends
// is compared with what the CUPS filter sends for the same page and settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Listing.h"
#include "StreamDecoder.h"
#include "support/Documents.h"
#include "support/FilterRunner.h"
#include "support/PrinterApp.h"
#include "support/RasterWriter.h"
#include "support/Spooler.h"

using namespace kelvo::test;

namespace {

std::string projectTest(const std::string& name)
{
    return std::string(KELVO_SOURCE_DIR) + "/tests/app/" + name;
}

struct Model {
    const char* ppd; // the filter's PPD, also the printer's name
    const char* driver;
    unsigned width;
    unsigned height;
    unsigned res;
    bool colour; // takes colour pages; the K210RW takes grey ones
};

void PrintTo(const Model& model, std::ostream* os) { *os << model.ppd; }

constexpr Model kK210C {"k210c", "kelvo_k210c", 656, 1016, 300, true};
constexpr Model kK210RW {"k210rw", "kelvo_k210rw", 648, 1016, 300, false};
constexpr Model kQ452 {"q452", "kelvo_q452", 1324, 2112, 600, true};
constexpr Model kVU5820 {"vu5820", "kelvo_vu5820", 656, 1016, 300, true};

// A card design with ink in every panel: a shaded background with a pure
// black box.
RasterPage cardPage(const Model& model)
{
    RasterPage page = solidPage(40, 120, 200, model.width, model.height, model.res);
    page.bitsPerPixel = model.colour ? 24 : 8;
    page.fill = [colour = model.colour](unsigned x, unsigned y, unsigned char* px) {
        const bool box = y >= 600 && y < 700 && x >= 100 && x < 250;
        px[0] = box ? 0 : static_cast<unsigned char>(40 + x % 50);
        if (!colour)
            return;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : static_cast<unsigned char>(200 - y % 100);
    };
    return page;
}

// The colour mode of a job: the K210RW prints monochrome only.
std::string colourMode(const Model& model) { return model.colour ? "color" : "monochrome"; }

std::string listingOf(const std::string& bytes)
{
    const auto view = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const auto decoded = kelvo::decode::decodeStream(view);
    std::string text = kelvo::decode::formatListing(decoded.commands, {.digest = true});
    if (!decoded.ok())
        text += kelvo::decode::formatError(*decoded.error) + "\n";
    return text;
}

// What the filter sends for the pages with the job options.
std::string filterStream(const Model& model, const std::vector<RasterPage>& pages,
                         const std::string& options)
{
    TempDir work;
    FilterOptions o;
    o.logDir = work.path();
    o.stdinFile = work.file("job.ras");
    EXPECT_TRUE(writeRaster(o.stdinFile, pages));
    o.ppd = ppdPath(model.ppd);
    o.args = {"1", "user", "title", "1", options};
    return runFilter(o).out;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(app.error(), ""); }

    void addPrinter(const Model& model, const std::string& device = "kelvo-emu://ready")
    {
        ASSERT_TRUE(app.addPrinter(model.ppd, model.driver, device))
            << app.command({"printers"}).output << app.serverLog();
    }

    // Prints a document with ipptool and the variables of print-card.test.
    void print(const std::string& printer, const std::string& document,
               const std::map<std::string, std::string>& vars = {})
    {
        const ProgramRun run =
            app.ipptool(printer, {projectTest("print-card.test")}, document, vars);
        EXPECT_EQ(run.exitStatus, 0) << run.output << app.jobLog(printer, 1);
    }

    std::string emulatorStream(int job) const
    {
        return readFile(app.emulatorJob(job) + "/stream.prn");
    }

    TempDir work;
    PrinterAppServer app;
};

struct SameBytesCase {
    const char* name;
    Model model;
    int pages;
    std::map<std::string, std::string> attrs; // the IPP job attributes
    const char* filterOptions;                // the same settings for the filter
    int copies = 1;                           // the filter gets the pages this often
};

void PrintTo(const SameBytesCase& c, std::ostream* os) { *os << c.name; }

class AppCardTest : public AppTest, public ::testing::WithParamInterface<SameBytesCase> {};

TEST_P(AppCardTest, ThePrinterReceivesWhatTheFilterSends)
{
    const SameBytesCase& c = GetParam();
    addPrinter(c.model);
    const std::vector<RasterPage> pages(c.pages, cardPage(c.model));
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, pages));

    std::map<std::string, std::string> attrs = {{"color", colourMode(c.model)}};
    for (const auto& [name, value] : c.attrs)
        attrs[name] = value;
    print(c.model.ppd, document, attrs);

    std::vector<RasterPage> filterPages;
    for (int copy = 0; copy < c.copies; ++copy)
        filterPages.insert(filterPages.end(), pages.begin(), pages.end());
    const std::string sent = emulatorStream(1);
    const std::string expected = filterStream(c.model, filterPages, c.filterOptions);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(sent == expected) << "application:\n"
                                  << listingOf(sent) << "filter:\n"
                                  << listingOf(expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cards, AppCardTest,
    ::testing::Values(
        SameBytesCase{"K210C", kK210C, 1, {}, ""},
        SameBytesCase{"K210RW", kK210RW, 1, {}, ""},
        SameBytesCase{"Q452", kQ452, 1, {}, ""},
        SameBytesCase{"VU5820", kVU5820, 1, {}, ""},
        SameBytesCase{"K210C_TwoSided", kK210C, 2, {{"sides", "two-sided-long-edge"}},
                      "DualSidePrinting=On"},
        SameBytesCase{"K210C_Monochrome", kK210C, 1, {{"color", "monochrome"}},
                      "MonoPrint=On"},
        SameBytesCase{"VU5820_Rotation", kVU5820, 1, {{"rotation", "front"}}, "Rotation=Front"},
        SameBytesCase{"Q452_TwoCopies", kQ452, 1, {{"copies", "2"}}, "", 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class AppPhotoTest : public AppTest, public ::testing::WithParamInterface<Model> {};

// A photo is scaled to the card by the library: the card has the panels the
// filter sends for a page of the model's size.
TEST_P(AppPhotoTest, APhotoPrintsOneCardWithTheModelsPanels)
{
    const Model& model = GetParam();
    addPrinter(model);
    print(model.ppd, writeJpeg(work), {{"color", colourMode(model)}});

    const std::vector<RasterPage> page = {cardPage(model)};
    kelvo::decode::ListingOptions shape; // commands and sizes, not the pixels
    auto commandsOf = [&shape](const std::string& bytes) {
        const auto view =
            std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return kelvo::decode::formatListing(kelvo::decode::decodeStream(view).commands, shape);
    };
    EXPECT_EQ(commandsOf(emulatorStream(1)), commandsOf(filterStream(model, page, "")));
}

INSTANTIATE_TEST_SUITE_P(Models, AppPhotoTest, ::testing::Values(kK210C, kK210RW, kQ452, kVU5820),
                         [](const auto& info) { return std::string(info.param.ppd); });

// A setting given as the printer's default reaches every later job, and each
// job keeps a log of its own.
TEST_F(AppTest, APrinterDefaultIsTheLaterJobsSetting)
{
    addPrinter(kK210C);
    const std::vector<RasterPage> pages = {cardPage(kK210C)};
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, pages));
    print(kK210C.ppd, document);

    const ProgramRun set = app.command({"modify", "-d", kK210C.ppd, "-o", "kelvo-ribbon=ymck"});
    ASSERT_EQ(set.exitStatus, 0) << set.output;
    print(kK210C.ppd, document);

    EXPECT_TRUE(emulatorStream(1) == filterStream(kK210C, pages, ""));
    EXPECT_TRUE(emulatorStream(2) == filterStream(kK210C, pages, "Rbn=YMCK"))
        << listingOf(emulatorStream(2));
    const std::string first = app.jobLog(kK210C.ppd, 1);
    const std::string log = app.jobLog(kK210C.ppd, 2);
    EXPECT_NE(first.find("Job id is:1"), std::string::npos) << first;
    EXPECT_NE(log.find("Job id is:2"), std::string::npos) << log;
    EXPECT_EQ(log.find("Job id is:1"), std::string::npos) << log;
    EXPECT_NE(log.find("rbnType idx:0, rbnType:0"), std::string::npos) << log;
}

struct StatusCase {
    const char* name;
    const char* device;
    int endState;        // of a job that waits for the printer's answers
    const char* reason;  // the printer's state reason after it
    const char* message; // in the job's log
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class AppStatusTest : public AppTest, public ::testing::WithParamInterface<StatusCase> {};

// A job that waits for the printer's answers tells the truth about the card
// and leaves the printer's state as its status answers said.
TEST_P(AppStatusTest, TheJobAndThePrinterTellWhatThePrinterAnswered)
{
    const StatusCase& c = GetParam();
    addPrinter(kK210C, c.device);
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(kK210C)}));

    print(kK210C.ppd, document, {{"answers", "on"}, {"end-state", std::to_string(c.endState)}});

    const ProgramRun state = app.ipptool(kK210C.ppd, {projectTest("printer-state.test")}, document,
                                         {{"reason", c.reason}});
    EXPECT_EQ(state.exitStatus, 0) << state.output;
    const std::string log = app.jobLog(kK210C.ppd, 1);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Devices, AppStatusTest,
    ::testing::Values(
        StatusCase{"Ready", "kelvo-emu://ready", 9, "none", "Main status: 0x4d000000"},
        StatusCase{"Busy", "kelvo-emu://busy?cards=2", 9, "none", "Main status: 0x4d000101"},
        StatusCase{"Error", "kelvo-emu://error?code=45000010", 9, "other",
                   "Error status: 0x45000010"},
        StatusCase{"Silent", "kelvo-emu://silent", 8, "offline", "Get status"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// CUPS makes an IPP Everywhere queue of an application's printer and prints a
// PDF through it: its filters turn the PDF into raster for the application.
TEST_F(AppTest, ACupsEverywhereQueuePrintsAPdf)
{
    addPrinter(kK210C);
    PrivateSpooler spooler;
    ASSERT_EQ(spooler.error(), "");
    const std::string added = spooler.command(
        {"lpadmin", "-p", "card", "-E", "-v", app.printerUri(kK210C.ppd), "-m", "everywhere"});
    ASSERT_NE(spooler.command({"lpstat", "-p", "card"}).find("printer card"), std::string::npos)
        << added;

    // The queue's PPD names the card's full-bleed size otherwise than its
    // default size, and its default colour mode is not the printer's: the job
    // names both.
    const SpoolerJob job = spooler.waitForJob(
        spooler.print("card", samplePdf(),
                      {"-o", "media=55.55x86.03mm.Borderless", "-o", "print-color-mode=color"}));

    EXPECT_TRUE(job.completed()) << job.stateMessage << spooler.schedulerLog();
    const std::string stream = emulatorStream(1);
    const auto view =
        std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    const auto decoded = kelvo::decode::decodeStream(view);
    EXPECT_TRUE(decoded.ok());
    EXPECT_EQ(std::count_if(decoded.commands.begin(), decoded.commands.end(),
                            [](const auto& c) { return c.op == kelvo::decode::Op::OutCard; }),
              1)
        << listingOf(stream);
}

// The standard conformance tests of ipptool, with a card as their document.
TEST_F(AppTest, PassesTheStandardIppTests)
{
    addPrinter(kK210C);
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(kK210C)}));

    const ProgramRun run = app.ipptool(kK210C.ppd, {"ipp-1.1.test", "ipp-2.0.test"}, document);

    EXPECT_EQ(run.exitStatus, 0) << run.output;
}

} // namespace
