// What the filter tells the spooler on standard error, and its exit status,
// for a good job and for every way a card can be lost or a setup can go wrong.
// (A printer that stops answering or is busy is in the bidirectional tests.)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

// The folders of one run; "{log}" and "{data}" in an expected text stand for them.
struct JobRun {
    TempDir work;
    TempDir log;
    TempDir data;
    FilterOptions options;

    // Copies the build's data folder into the run's own one, so that a case can delete a profile
    // or mask without changing what other tests read.
    JobRun()
    {
        std::filesystem::copy(buildDataDir(), data.path(),
                              std::filesystem::copy_options::recursive);
        options.logDir = log.path();
        // The slash matters because the expected texts put {data} directly before a folder name;
        // expand adds the same one.
        options.dataDir = data.path() + "/";
        options.ppd = ppdPath("k210c");
    }
    // A failed ASSERT_TRUE returns from this function only: the case still runs the filter, with
    // the test already marked as failed.
    void pages(const std::vector<RasterPage>& raster)
    {
        options.stdinFile = work.file("job.ras");
        ASSERT_TRUE(writeRaster(options.stdinFile, raster));
    }
    void jobOptions(const std::string& text) { options.args = {"1", "user", "title", "1", text}; }
    std::string expand(std::string text) const
    {
        for (const auto& [key, value] : {std::pair {std::string("{log}"), log.path()},
                                         std::pair {std::string("{data}"), data.path() + "/"}}) {
            // Each search starts again at the beginning, so the loop ends only if the folder's
            // path does not hold the key itself. With the data in /tmp/d, "{data}k210c_driver"
            // becomes "/tmp/d/k210c_driver".
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        }
        return text;
    }
};

struct MessageCase {
    const char* name;
    std::function<void(JobRun&)> setUp;
    const char* spooler; // standard error, line by line
    int exitStatus;
};

// GoogleTest finds this function by its argument's type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

RasterPage colour() { return solidPage(40, 90, 200); }

// clang-format off
const MessageCase kCases[] = {
    {"OneSidedCard", [](JobRun& r) { r.pages({colour()}); },
     "INFO: Printing card 1\nPAGE: 1 1\n", 0},
    {"TwoSidedCardAndALastFront",
     [](JobRun& r) {
         // With two sides to a card, pages 1 and 2 fill card 1 and page 3 is the front of card 2:
         // the PAGE lines count pages, the INFO lines count cards.
         r.pages({colour(), colour(), colour()});
         r.jobOptions("DualSidePrinting=On");
     },
     "INFO: Printing card 1\nPAGE: 1 1\nPAGE: 2 1\nINFO: Printing card 2\nPAGE: 3 1\n", 0},
    {"UnsupportedRibbon",
     [](JobRun& r) {
         r.pages({colour()});
         r.options.ppd = ppdWithCode(r.work, "k210c", "*Rbn YMCK/", "5");
         r.jobOptions("Rbn=YMCK");
     },
     "ERROR: The ribbon setting 5 is not one this printer can print with: the card was not "
     "printed\n",
     1},
    {"PageCutShort",
     [](JobRun& r) {
         RasterPage cut = colour();
         // Ten rows of 656 pixels at 3 bytes each: the page's data ends after 19,680 bytes.
         cut.truncateTo = 656 * 3 * 10;
         r.pages({cut});
     },
     "ERROR: Page 1 of the job is cut short: its card was not printed\n", 1},
    {"TwoSidedCardOnTheK210RW",
     [](JobRun& r) {
         r.pages({solidPage(40, 90, 200, 648), solidPage(40, 90, 200, 648),
                  solidPage(40, 90, 200, 648)});
         // The added option defaults to On, so the case needs no job option. Pages 1 and 2 form
         // the refused card 1; page 3 still prints as card 2, yet the exit status is 1.
         r.options.ppd = ppdWithOption(r.work, "k210rw",
                                       "*OpenUI *DualSidePrinting/Two-sided: PickOne\n"
                                       "*DefaultDualSidePrinting: On\n"
                                       "*DualSidePrinting On/Two-sided: \"1\"\n"
                                       "*CloseUI: *DualSidePrinting\n");
     },
     "INFO: Printing card 1\n"
     "ERROR: Two-sided printing is not available on the K210RW: card 1 was not printed\n"
     "INFO: Printing card 2\nPAGE: 3 1\n",
     1},
    {"NoPpd",
     [](JobRun& r) {
         r.pages({colour()});
         r.options.ppd = r.work.file("missing.ppd");
     },
     "ERROR: The printer's PPD file could not be opened (Unable to open PPD file on line 0): "
     "nothing was printed\n",
     1},
    {"WrongArguments", [](JobRun& r) { r.options.args = {"1", "user", "title"}; },
     "ERROR: Usage: rastertokelvo job-id user title copies options [file]\n", 1},
    {"NotARasterStream",
     [](JobRun& r) {
         r.options.stdinFile = r.work.file("job.pdf");
         std::ofstream(r.options.stdinFile) << "%PDF-1.4 not a raster stream\n";
     },
     "ERROR: The job is not a CUPS raster stream: nothing was printed\n", 1},
    {"LogFolderOthersCanWrite",
     [](JobRun& r) {
         r.pages({colour()});
         // A log folder that is refused costs only the log: the card prints and the status stays
         // 0.
         chmod(r.log.path().c_str(), 0777);
     },
     "WARNING: The log folder {log} cannot be used (group or others can write to it): this job "
     "keeps no log\nINFO: Printing card 1\nPAGE: 1 1\n",
     0},
    {"PrinterProfileMissing",
     [](JobRun& r) {
         r.pages({colour()});
         std::filesystem::remove(r.data.path() + "/k210c_driver/bin/cms.icc");
     },
     "WARNING: Colour management is off: the profile {data}k210c_driver/bin/cms.icc cannot be "
     "read (No such file or directory)\n"
     "INFO: Printing card 1\nPAGE: 1 1\n",
     0},
    {"BlackMaskMissing",
     [](JobRun& r) {
         // Two cards show that the warning comes once for the job, not once for each card.
         r.pages({colour(), colour()});
         std::filesystem::remove(r.data.path() + "/k210c_driver/bin/kValid.bmp");
     },
     "WARNING: The black mask {data}k210c_driver/bin/kValid.bmp cannot be read (No such file or "
     "directory): all black goes to the black panel\n"
     "INFO: Printing card 1\nPAGE: 1 1\nINFO: Printing card 2\nPAGE: 2 1\n",
     0},
    {"Vu5820PatternLeavesNoColourArea",
     [](JobRun& r) {
         r.pages({colour()});
         r.options.ppd = ppdPath("vu5820");
         r.jobOptions("Erase=Whole");
     },
     "WARNING: The erase pattern {data}card5820_driver/bin/erasing_black.bmp leaves no colour "
     "area on the front side: its colour is not printed\n"
     "INFO: Printing card 1\nPAGE: 1 1\n",
     0},
    {"CancelledDuringAPage",
     [](JobRun& r) {
         r.pages({colour(), colour()});
         // A cancelled job ends with status 0 and leaves neither a PAGE line nor an error.
         r.options.sigtermAfterLogLine = "PageProc method in.";
     },
     "", 0},
};
// clang-format on

class SpoolerMessageTest : public ::testing::TestWithParam<MessageCase> {};

} // namespace

TEST_P(SpoolerMessageTest, SpoolerIsToldWhatHappened)
{
    const MessageCase& c = GetParam();
    // Each case gets fresh folders, and they must last until the comparison below because expand
    // needs their paths.
    JobRun run;
    c.setUp(run);
    const FilterRun result = runFilter(run.options);
    EXPECT_FALSE(result.timedOut);
    // The texts are compared whole, so an extra, missing, repeated or reordered line fails the
    // case.
    EXPECT_EQ(result.err, run.expand(c.spooler));
    EXPECT_EQ(result.exitStatus, c.exitStatus);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, SpoolerMessageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
