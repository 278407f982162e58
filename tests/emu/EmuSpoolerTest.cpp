// kelvo-emu behind a real scheduler (the private one of tests/support): a
// queue per printer behaviour, the card sent with lp and Bidi=On, and then
// what a person sees: the job's end state, its message in lpstat, and the
// job the emulator kept.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/FilterRunner.h"
#include "support/RasterWriter.h"
#include "support/Spooler.h"

using namespace kelvo::test;

namespace {

struct SpoolerCase {
    const char* name;
    const char* model;
    const char* uri;
    unsigned pageWidth;
    int state; // IPP job-state at the end: 9 completed, 6 stopped
    // job-printer-state-message, "Status:" in lpstat -l; the scheduler clears
    // it when a job completes.
    const char* message;
    const char* schedulerSays; // a line of the filter or emulator on the way ("" none)
    const char* keptSummary;   // the summary line in the emulator's listing ("" no card)
};

void PrintTo(const SpoolerCase& c, std::ostream* os) { *os << c.name; }

// A warning outlives the job's end.
const char* const kErrorCode = "The printer reports error code 0x45000010";
const char* const kSilent =
    "The printer stopped answering (nothing within 15 seconds): the job was stopped";

// clang-format off
const SpoolerCase kCases[] = {
    {"Ready_K210C", "k210c", "kelvo-emu:/ready", 656, 9, "", "Printing card 1",
     "== Card 1: K210C, 1 side; front: Y M C O"},
    {"BusyThenReady_K210C", "k210c", "kelvo-emu:/busy?cards=2", 656, 9, "",
     "The printer is busy: waiting until it is ready", "== Card 1: K210C, 1 side"},
    {"Silent_K210C", "k210c", "kelvo-emu:/silent", 656, 6, kSilent, "", ""},
    {"ErrorStatus_K210C", "k210c", "kelvo-emu:/error?code=45000010", 656, 9, kErrorCode,
     kErrorCode, "== Card 1: K210C, 1 side"},
    {"Ready_K210RW", "k210rw", "kelvo-emu:/ready", 648, 9, "", "Printing card 1",
     "== Card 1: K210RW, 1 side; front: print erase"},
    {"BusyThenReady_K210RW", "k210rw", "kelvo-emu:/busy?cards=2", 648, 9, "",
     "The printer is busy: waiting until it is ready", "== Card 1: K210RW, 1 side"},
    {"Silent_K210RW", "k210rw", "kelvo-emu:/silent", 648, 6, kSilent, "", ""},
    {"ErrorStatus_K210RW", "k210rw", "kelvo-emu:/error?code=45000010", 648, 9, kErrorCode,
     kErrorCode, "== Card 1: K210RW, 1 side"},
};
// clang-format on

class EmuSpoolerTest : public ::testing::TestWithParam<SpoolerCase> {};

TEST_P(EmuSpoolerTest, JobStateMessagesAndKeptJob)
{
    const SpoolerCase& c = GetParam();
    PrivateSpooler spooler;
    ASSERT_EQ(spooler.error(), "");
    ASSERT_TRUE(spooler.addQueue("emu", c.model, c.uri)) << spooler.schedulerLog();
    TempDir work;
    RasterPage page = solidPage(40, 120, 200, c.pageWidth);
    ASSERT_TRUE(writeRaster(work.file("card.ras"), {page}));
    const int id = spooler.print("emu", work.file("card.ras"), {"-o", "Bidi=On"});
    ASSERT_GT(id, 0);
    const SpoolerJob job = spooler.waitForJob(id);
    ASSERT_FALSE(job.timedOut) << spooler.schedulerLog();

    EXPECT_EQ(job.state, c.state) << job.stateMessage << "; " << job.stateReasons;
    EXPECT_EQ(job.stateMessage, c.message);
    const std::string lpstat = spooler.command({"lpstat", "-W", "all", "-l", "-o", "emu"});
    EXPECT_NE(lpstat.find(std::string("Status: ") + c.message + "\n"), std::string::npos) << lpstat;
    // What the filter and the emulator said on the way, in the scheduler's log.
    const std::string log = spooler.schedulerLog();
    EXPECT_NE(log.find(c.schedulerSays), std::string::npos) << c.schedulerSays;
    EXPECT_NE(log.find("STATE: +connecting-to-device"), std::string::npos);
    EXPECT_EQ(log.find("ATTR: marker-"), std::string::npos);

    // The emulator kept the stream as it came, its listing and its previews.
    const std::string folder = spooler.emulatorDir() + "/job-" + std::to_string(id);
    const std::string listing = readFile(folder + "/listing.txt");
    EXPECT_FALSE(readFile(folder + "/stream.prn").empty());
    if (*c.keptSummary != '\0') {
        EXPECT_NE(listing.find(c.keptSummary), std::string::npos) << listing;
        EXPECT_TRUE(std::filesystem::exists(folder + "/card1-front.png"));
    } else {
        EXPECT_EQ(countOf(listing, "== Card"), 0u) << listing;
    }
}

INSTANTIATE_TEST_SUITE_P(Printers, EmuSpoolerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
