// The printer application as IPP clients meet it: started on a private port
// with printers on the emulated device, driven by ipptool. Every card it sends
// is compared with what the CUPS filter sends for the same page and settings.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Listing.h"
#include "StreamDecoder.h"
#include "support/Documents.h"
#include "support/FilterRunner.h"
#include "support/NetworkPrinter.h"
#include "support/PrinterApp.h"
#include "support/RasterWriter.h"
#include "support/Spooler.h"
#include "support/Slowdown.h"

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
    ASSERT_TRUE(spooler.addEverywhereQueue("card", app.printerUri(kK210C.ppd)))
        << spooler.schedulerLog();

    // A job may also name the card's full-bleed size and the colour mode.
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

// A printer on the network: the emulated printer listens on a loopback port
// and the application sends the card over a socket:// connection to it.
TEST_F(AppTest, ANetworkPrinterReceivesWhatTheFilterSends)
{
    EmulatedNetworkPrinter printer;
    ASSERT_EQ(printer.error(), "");
    addPrinter(kK210C, printer.uri());
    const std::vector<RasterPage> pages = {cardPage(kK210C)};
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, pages));

    print(kK210C.ppd, document);

    const std::string sent = printer.stream(1);
    const std::string expected = filterStream(kK210C, pages, "");
    EXPECT_TRUE(sent == expected) << "application:\n"
                                  << listingOf(sent) << "filter:\n"
                                  << listingOf(expected) << printer.output();
}

// With the printer's answers on, the job waits for each answer on the
// connection: a printer busy for two status queries gets the card once it is
// ready, and the job completes.
TEST_F(AppTest, ANetworkPrintersAnswersAreWaitedFor)
{
    EmulatedNetworkPrinter printer("kelvo-emu://busy?cards=2");
    ASSERT_EQ(printer.error(), "");
    addPrinter(kK210C, printer.uri());
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(kK210C)}));

    print(kK210C.ppd, document, {{"answers", "on"}});

    const std::string log = app.jobLog(kK210C.ppd, 1);
    EXPECT_NE(log.find("Main status: 0x4d000101"), std::string::npos) << log;
    EXPECT_NE(log.find("Main status: 0x4d000000"), std::string::npos) << log;
    const std::string listing = listingOf(printer.stream(1));
    EXPECT_NE(listing.find("OutCard"), std::string::npos) << listing;
}

// A USB printer that is not attached: the library waits for its device, and
// the job says what it waits for.
TEST_F(AppTest, AJobForAUsbPrinterThatIsNotAttachedSaysSo)
{
    addPrinter(kK210C, "usb://Kelvo/K210C?serial=404");
    // A raster job would be streamed to the device, holding its request
    // until the device opens: a photo is spooled first.
    const std::string document = writeJpeg(work);

    const ProgramRun run = app.ipptool(kK210C.ppd, {projectTest("job-message.test")}, document,
                                       {{"message", "/usb://Kelvo/K210C\\?serial=404 cannot be "
                                                    "opened/"}});

    EXPECT_EQ(run.exitStatus, 0) << run.output << app.serverLog();
}

struct ColourCase {
    Model model;
    const char* colourSupported; // color-supported
    const char* colourDefault;   // print-color-mode-default
    const char* media;           // media-default, the only media-supported
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.model.ppd; }

class AppAttributesTest : public AppTest, public ::testing::WithParamInterface<ColourCase> {};

// What the printers say about themselves: colour where the model prints
// colour, the model's card as the only media, no supply levels.
TEST_P(AppAttributesTest, APrinterAdvertisesWhatTheModelPrints)
{
    const ColourCase& c = GetParam();
    addPrinter(c.model);
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(c.model)}));

    const ProgramRun run =
        app.ipptool(c.model.ppd, {projectTest("printer-description.test")}, document,
                    {{"color-supported", c.colourSupported},
                     {"color-default", c.colourDefault},
                     {"media", c.media}});

    EXPECT_EQ(run.exitStatus, 0) << run.output;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Models, AppAttributesTest,
    ::testing::Values(
        ColourCase{kK210C, "true", "color", "om_card_55.55x86.03mm"},
        ColourCase{kK210RW, "false", "monochrome", "om_card_54.87x86.03mm"},
        ColourCase{kQ452, "true", "color", "om_card_56.05x89.41mm"},
        ColourCase{kVU5820, "true", "color", "om_card_55.55x86.03mm"}),
    [](const auto& info) { return std::string(info.param.model.ppd); });
// clang-format on

// Printers run side by side: while one printer is busy for many status
// queries, cards for two other printers go out at once.
TEST_F(AppTest, PrintersPrintSideBySide)
{
    addPrinter({"busy", "kelvo_k210c", 656, 1016, 300, true}, "kelvo-emu://busy?cards=15");
    addPrinter({"first", "kelvo_k210c", 656, 1016, 300, true});
    addPrinter({"second", "kelvo_k210c", 656, 1016, 300, true});
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(kK210C)}));

    std::atomic<bool> busyDone = false;
    std::thread busy([&] {
        print("busy", document, {{"answers", "on"}});
        busyDone = true;
    });
    // The busy printer's job is under way before the others start.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto start = std::chrono::steady_clock::now();
    std::thread second([&] { print("second", document); });
    print("first", document);
    second.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool busyWasDone = busyDone;
    busy.join();

    EXPECT_FALSE(busyWasDone);
    EXPECT_LT(seconds, 10.0 * kSlowdown);
    EXPECT_NE(app.jobLog("busy", 1).find("Main status: 0x4d000101"), std::string::npos);
}

// A printer that never answers is given up after 15 seconds, as the filter
// does, and the job's message says so.
TEST_F(AppTest, ASilentPrinterIsGivenUpAfterFifteenSeconds)
{
    addPrinter(kK210C, "kelvo-emu://silent");
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(kK210C)}));

    const auto start = std::chrono::steady_clock::now();
    print(kK210C.ppd, document,
          {{"answers", "on"}, {"end-state", "8"}, {"message", "/nothing within 15 seconds/"}});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_GE(seconds, 15.0);
    EXPECT_LT(seconds, 15.0 + 10.0 * kSlowdown);
}

// A printer that reports an error code: the job's last message names the
// code, and the printer shows the error while it lasts.
TEST_F(AppTest, TheJobsLastMessageNamesThePrintersErrorCode)
{
    addPrinter(kK210C, "kelvo-emu://error?code=45000010");
    const std::string document = work.file("card.pwg");
    ASSERT_TRUE(writePwgRaster(document, {cardPage(kK210C)}));

    print(kK210C.ppd, document, {{"answers", "on"}, {"message", "/0x45000010/"}});

    const ProgramRun state = app.ipptool(kK210C.ppd, {projectTest("printer-state.test")}, document,
                                         {{"reason", "other"}});
    EXPECT_EQ(state.exitStatus, 0) << state.output;
}

struct EverywhereCase {
    Model model;
    const char* document; // "pdf", "jpeg" or "text"
};

void PrintTo(const EverywhereCase& c, std::ostream* os) { *os << c.model.ppd << "_" << c.document; }

class AppEverywhereTest : public AppTest, public ::testing::WithParamInterface<EverywhereCase> {};

// CUPS makes an IPP Everywhere queue of an application's printer and prints
// a document with no options through it: a card of the model's size, in
// colour where the model prints colour, and CUPS says what the application
// printed.
TEST_P(AppEverywhereTest, ACupsQueuePrintsADocumentWithNoOptions)
{
    const EverywhereCase& c = GetParam();
    addPrinter(c.model);
    PrivateSpooler spooler;
    ASSERT_EQ(spooler.error(), "");
    ASSERT_TRUE(spooler.addEverywhereQueue("card", app.printerUri(c.model.ppd)))
        << spooler.schedulerLog();
    const std::string text = work.file("note.txt");
    std::ofstream(text) << "Kelvo card\nprinted from a text file\n";
    const std::string document = std::string(c.document) == "pdf"    ? samplePdf()
                                 : std::string(c.document) == "jpeg" ? writeJpeg(work)
                                                                     : text;

    const SpoolerJob job = spooler.waitForJob(spooler.print("card", document));

    const std::string log = app.jobLog(c.model.ppd, 1);
    EXPECT_TRUE(job.completed()) << job.stateMessage << log;
    EXPECT_EQ(job.impressions, 1) << job.stateMessage;
    // The page came at the size of the model's card, in colour where it prints colour.
    EXPECT_NE(log.find("cupsWidth = " + std::to_string(c.model.width) + " "), std::string::npos)
        << log;
    EXPECT_NE(log.find("cupsHeight = " + std::to_string(c.model.height) + " "), std::string::npos)
        << log;
    EXPECT_NE(log.find(c.model.colour ? "cupsBitsPerPixel = 24" : "cupsBitsPerPixel = 8"),
              std::string::npos)
        << log;
    const std::string listing = readFile(app.emulatorJob(1) + "/listing.txt");
    EXPECT_NE(listing.find("== Card 1:"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("== Card 2:"), std::string::npos) << listing;
    // Black text on white carries no colour ink: its card has the black panel only.
    if (c.model.colour && std::string(c.document) != "text") {
        EXPECT_NE(listing.find("Y M C"), std::string::npos) << listing;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Documents, AppEverywhereTest,
    ::testing::Values(
        EverywhereCase{kK210C, "pdf"}, EverywhereCase{kK210C, "jpeg"},
        EverywhereCase{kK210C, "text"}, EverywhereCase{kK210RW, "pdf"},
        EverywhereCase{kK210RW, "jpeg"}, EverywhereCase{kK210RW, "text"},
        EverywhereCase{kQ452, "pdf"}, EverywhereCase{kQ452, "jpeg"},
        EverywhereCase{kQ452, "text"}, EverywhereCase{kVU5820, "pdf"},
        EverywhereCase{kVU5820, "jpeg"}, EverywhereCase{kVU5820, "text"}),
    [](const auto& info) {
        return std::string(info.param.model.ppd) + "_" + info.param.document;
    });
// clang-format on

// CUPS does not pass a vendor option on to the application: set as the
// printer's default, it reaches the jobs that come through the queue.
TEST_F(AppTest, APrinterDefaultReachesJobsThroughACupsQueue)
{
    addPrinter(kK210C);
    const ProgramRun set = app.command({"modify", "-d", kK210C.ppd, "-o", "kelvo-ribbon=ymck"});
    ASSERT_EQ(set.exitStatus, 0) << set.output;
    PrivateSpooler spooler;
    ASSERT_EQ(spooler.error(), "");
    ASSERT_TRUE(spooler.addEverywhereQueue("card", app.printerUri(kK210C.ppd)))
        << spooler.schedulerLog();

    const SpoolerJob job = spooler.waitForJob(spooler.print("card", samplePdf()));

    EXPECT_TRUE(job.completed()) << job.stateMessage;
    const std::string listing = readFile(app.emulatorJob(1) + "/listing.txt");
    EXPECT_NE(listing.find("front: Y M C K\n"), std::string::npos) << listing;
}

// `devices` lists what the library finds and the emulated device, also
// where no mDNS daemon runs (the library's DNS-SD search would stop the
// program there).
TEST_F(AppTest, DevicesListsTheEmulatedPrinter)
{
    const ProgramRun run = app.command({"devices"});

    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("kelvo-emu://ready\n"), std::string::npos) << run.output;
}

// The application tells the project's version, the one its package has.
TEST_F(AppTest, TellsTheProjectsVersion)
{
    const ProgramRun run = app.command({"--version"});

    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output, KELVO_VERSION "\n");
}

// SIGTERM and SIGINT end the server by its own steps at any moment from its
// start: its jobs cancelled, its state saved, status 0. (The library's own
// end deletes the system under its clients' threads.) Until the server has
// loaded its state they end it as by default.
class AppEndSignalTest : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, AppEndSignalTest, ::testing::Values(SIGTERM, SIGINT));

TEST_P(AppEndSignalTest, EndsTheServerByItsOwnSteps)
{
    const int signal = GetParam();
    // Milliseconds after the server listens; -1: once it has answered a client.
    for (const int wait : {0, 50, 200, 600, -1}) {
        SCOPED_TRACE("after " + std::to_string(wait) + " ms");
        PrinterAppServer app;
        ASSERT_EQ(app.error(), "");
        if (wait >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        else
            ASSERT_EQ(app.command({"printers"}).exitStatus, 0);

        ASSERT_TRUE(app.terminate(10 * kSlowdown, signal));

        const int status = app.endStatus();
        if (wait >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == signal)
            continue;
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(app.serverLog().find(std::string(strsignal(signal)) +
                                       ": the jobs are cancelled, the state saved."),
                  std::string::npos)
            << app.serverLog();
        EXPECT_EQ(access((app.environment().at("SNAP_COMMON") + "/kelvo-printer-app.state").c_str(),
                         F_OK),
                  0);
    }
}

// The request of the `shutdown` sub-command (whose connection the leak
// checker would report as never closed).
void requestShutdown(const PrinterAppServer& app)
{
    http_t* http = httpConnect2(app.domainSocket().c_str(), 0, nullptr, AF_LOCAL,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    ASSERT_NE(http, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_SHUTDOWN_ALL_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "system-uri", nullptr,
                 "ipp://localhost/ipp/system");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippDelete(cupsDoRequest(http, request, "/ipp/system"));
    EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
    httpClose(http);
}

// A shutdown request ends the server, idle or printing, and its printers are
// kept. (The state saved as a job ends could be copied while the library
// deletes the printers at its end, and then lacked them.) Several servers at
// once, the request at several moments of a card.
TEST(AppShutdownTest, EndsTheServerAndKeepsItsPrinters)
{
    // A photo: its job's state changes race the library's end more often
    // than a raster's.
    const std::string photo = std::string(KELVO_SOURCE_DIR) + "/samples/card.jpg";
    // Milliseconds from the job to the request; -1: no job.
    const std::vector<int> waits = {-1, 200, 500, 800, 1100};
    std::vector<std::thread> servers;
    for (const int wait : waits) {
        servers.emplace_back([&photo, wait] {
            SCOPED_TRACE("request after " + std::to_string(wait) + " ms");
            PrinterAppServer app;
            ASSERT_EQ(app.error(), "");
            ASSERT_TRUE(app.addPrinter(kK210C.ppd, kK210C.driver, "kelvo-emu://ready"));
            if (wait >= 0) {
                ASSERT_EQ(app.command({"submit", "-d", kK210C.ppd, photo}).exitStatus, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }

            requestShutdown(app);

            ASSERT_TRUE(app.waitForEnd(10 * kSlowdown)) << app.serverLog();
            EXPECT_TRUE(WIFEXITED(app.endStatus()) && WEXITSTATUS(app.endStatus()) == 0)
                << app.endStatus() << app.serverLog();
            const std::string state =
                readFile(app.environment().at("SNAP_COMMON") + "/kelvo-printer-app.state");
            EXPECT_NE(state.find(" name=\"k210c\" "), std::string::npos) << state;
        });
    }
    for (std::thread& server : servers)
        server.join();
}

} // namespace
