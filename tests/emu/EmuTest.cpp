// kelvo-emu against the real filter, wired as the spooler wires a filter to
// its backend (standard output into the backend, back channel on fd 3, side
// channel on fd 4): each scenario's answers, the spooler lines it reports and
// the job it keeps. Then the folder rules and device discovery.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <span>

#include "Command/vrol.h"
#include "StreamDecoder.h"
#include "peer/PeerHarness.h"
#include "support/ChildProcess.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

constexpr double kJobTimeoutSeconds = 120;

std::string emuPath() { return KELVO_EMU_PATH; }

// Blue with a black box: every colour panel and the black panel carry ink.
RasterPage colourPage(unsigned width = 656)
{
    RasterPage page = solidPage(40, 120, 200, width);
    page.fill = [](unsigned x, unsigned y, unsigned char* px) {
        const bool box = y >= 600 && y < 700 && x >= 100 && x < 250;
        px[0] = box ? 0 : 40;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : 200;
    };
    return page;
}

struct EmuCase {
    const char* name;
    const char* model;
    const char* uri;
    unsigned pageWidth;
    // What the emulator tells the spooler, each line with its count.
    std::vector<std::pair<std::string, size_t>> reports;
    // The kept listing's summary line ("" when no card arrived).
    const char* summary;
    // Exchanges of the kept log, each with its count (0: at least one).
    std::vector<std::pair<std::string, size_t>> exchanges;
    // How the filter ends and what it tells the spooler of the printer.
    int filterExit;
    const char* filterSays;
};

void PrintTo(const EmuCase& c, std::ostream* os) { *os << c.name; }

const char* const kK210C = "== Card 1: K210C, 1 side; front: Y M C K O\n";

// clang-format off
const EmuCase kCases[] = {
    {"Ready_K210C", "k210c", "kelvo-emu:/ready", 656,
     {{"STATE: +connecting-to-device\n", 1}, {"STATE: -connecting-to-device\n", 1},
      {"INFO: Printing on the Kelvo emulator (ready)\n", 1},
      // The printer reports no supply levels: the emulator makes none up.
      {"ATTR: marker-", 0},
      {"INFO: Kelvo emulator received 1 card(s); job kept in ", 1},
      {"DEBUG: kelvo-emu: status answer of 40 bytes: main 0x4D000000, error 0x45000000\n", 2}},
     kK210C,
     {{"last=StatusQuery drain=ok answer=40", 2}, {"last=FeedCard drain=ok answer=8", 1},
      {"last=OutCard drain=ok answer=8", 1}},
     0, "INFO: Printing card 1\n"},
    {"BusyTwoCards_K210C", "k210c", "kelvo-emu:/busy?cards=2", 656,
     {{"DEBUG: kelvo-emu: status answer of 40 bytes: main 0x4D000101", 2},
      {"INFO: Kelvo emulator received 1 card(s)", 1}},
     kK210C,
     {{"last=StatusQuery drain=ok answer=40", 4}, {"last=FeedCard drain=ok answer=8", 1}},
     0, "INFO: The printer is busy: waiting until it is ready\n"},
    {"ErrorStatus_K210C", "k210c", "kelvo-emu:/error?code=45000010", 656,
     {{"DEBUG: kelvo-emu: status answer of 40 bytes: main 0x4D000000, error 0x45000010\n", 2},
      {"INFO: Kelvo emulator received 1 card(s)", 1}},
     kK210C,
     {{"last=StatusQuery drain=ok answer=40", 2}},
     0, "WARNING: The printer reports error code 0x45000010\n"},
    {"ShortAnswers_K210C", "k210c", "kelvo-emu:/short?bytes=3", 656,
     {{"INFO: Kelvo emulator received 1 card(s)", 1}},
     kK210C,
     {{"last=FeedCard drain=ok answer=3", 1}, {"last=Panel drain=ok answer=3", 5},
      {"last=StatusQuery drain=ok answer=40", 2}},
     0, "INFO: Printing card 1\n"},
    {"Silent_K210C", "k210c", "kelvo-emu:/silent", 656,
     {{"INFO: Kelvo emulator received 0 card(s); job kept in ", 1}},
     "",
     {{"#1 at=8 last=StatusQuery drain=ok answer=none", 1}},
     1, "ERROR: The printer stopped answering (nothing within 15 seconds): the job was stopped\n"},
    {"Ready_K210RW", "k210rw", "kelvo-emu:/ready", 648,
     {{"INFO: Kelvo emulator received 1 card(s)", 1}},
     "== Card 1: K210RW, 1 side; front: print erase\n",
     {{"last=StatusQuery drain=ok answer=40", 2}},
     0, "INFO: Printing card 1\n"},
    {"BusyOneCard_VU5820", "vu5820", "kelvo-emu:/busy", 656,
     {{"DEBUG: kelvo-emu: status answer of 40 bytes: main 0x4D000101", 1},
      {"INFO: Kelvo emulator received 1 card(s)", 1}},
     // The black box lies in the rewritable area, which the colour panels leave.
     "== Card 1: VU5820, 1 side; front: Y M C O print erase\n",
     {{"last=RWEnter drain=ok answer=8", 1}, {"last=StatusQuery drain=ok answer=40", 3}},
     0, "INFO: The printer is busy: waiting until it is ready\n"},
};
// clang-format on

class EmuScenarioTest : public ::testing::TestWithParam<EmuCase> {};

TEST_P(EmuScenarioTest, AnswersReportsAndKeepsTheJob)
{
    const EmuCase& c = GetParam();
    TempDir work, logDir, jobs;
    ASSERT_TRUE(writeRaster(work.file("job.ras"), {colourPage(c.pageWidth)}));
    PeerJob job;
    job.stdinFile = work.file("job.ras");
    job.env = {{"PPD", ppdPath(c.model)},
               {"KELVO_LOG_DIR", logDir.path()},
               {"KELVO_DATA_DIR", buildDataDir()}};
    job.printer = {emuPath(), "12", "user", "title", "1", ""};
    job.printerEnv = {{"DEVICE_URI", c.uri}, {"KELVO_EMU_DIR", jobs.path()}};
    job.timeoutSeconds = kJobTimeoutSeconds;
    const PeerRun run =
        runProgramWithPeer({filterPath(), "12", "user", "title", "1", "Bidi=On Erase=ISO"}, job);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, c.filterExit) << run.err;
    EXPECT_NE(run.err.find(c.filterSays), std::string::npos) << run.err;

    // The emulator's standard error is what the spooler reads from a backend.
    const std::string& reports = run.peerErr;
    for (const auto& [line, count] : c.reports)
        EXPECT_EQ(countOf(reports, line), count) << line << " in\n" << reports;
    EXPECT_EQ(countOf(reports, "ERROR:"), 0u) << reports;

    const std::string folder = jobs.file("job-12");
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << reports;
    const std::string listing = readFile(folder + "/listing.txt");
    if (*c.summary != '\0')
        EXPECT_NE(listing.find(c.summary), std::string::npos) << listing;
    else
        EXPECT_EQ(countOf(listing, "== Card"), 0u) << listing;
    const std::string exchanges = readFile(folder + "/exchanges.log");
    for (const auto& [line, count] : c.exchanges) {
        if (count == 0)
            EXPECT_GT(countOf(exchanges, line), 0u) << line << " in\n" << exchanges;
        else
            EXPECT_EQ(countOf(exchanges, line), count) << line << " in\n" << exchanges;
    }

    // The kept stream is the whole stream: it decodes, and its previews are there.
    const std::string stream = readFile(folder + "/stream.prn");
    const auto decoded = kelvo::decode::decodeStream(
        std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size()));
    EXPECT_TRUE(decoded.ok());
    EXPECT_NE(exchanges.find("end stream=" + std::to_string(stream.size())), std::string::npos)
        << exchanges;
    EXPECT_EQ(std::filesystem::exists(folder + "/card1-front.png"), *c.summary != '\0');
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EmuScenarioTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The emulator alone, outside the spooler: the job's data from /dev/null.
ProgramRun runEmu(std::vector<std::string> args, const std::map<std::string, std::string>& env)
{
    args.insert(args.begin(), KELVO_EMU_PATH);
    return runProgram(args, {.env = env, .errApart = true, .timeoutSeconds = 30});
}

TEST(Emu, ListsItsDeviceWithoutArguments)
{
    const ProgramRun run = runEmu({}, {});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "direct kelvo-emu:/ready \"Kelvo Emulator\" \"Kelvo card printer "
                          "emulator\" \"MFG:Kelvo;MDL:Emulator;CLS:PRINTER;\" \"\"\n");
}

// A folder others could write to, or reach through a link, is refused and
// the queue stops (CUPS_BACKEND_STOP); so is a job id that is no number.
TEST(Emu, RefusesUnsafeJobFolders)
{
    TempDir dir;
    const std::string open = dir.file("open"), safe = dir.file("safe"), link = dir.file("link");
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(safe.c_str(), 0755), 0);
    ASSERT_EQ(symlink(safe.c_str(), link.c_str()), 0);
    // clang-format off
    const struct {
        std::string root, jobId, why;
    } cases[] = {
        {open, "1", open + " can be written by group or others"},
        {"relative/jobs", "1", "\"relative/jobs\" is not an absolute path"},
        {link, "1", link + " is reached through a symbolic link"},
        {dir.file("missing"), "1", dir.file("missing") + ": No such file or directory"},
        {safe, "../1", "job id \"../1\" is not a number"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const ProgramRun run =
            runEmu({c.jobId, "user", "title", "1", ""},
                   {{"DEVICE_URI", "kelvo-emu:/ready"}, {"KELVO_EMU_DIR", c.root}});
        EXPECT_EQ(run.exitStatus, 4) << c.root;
        EXPECT_EQ(run.err.rfind("ERROR: kelvo-emu: not keeping jobs in KELVO_EMU_DIR: " + c.why, 0),
                  0u)
            << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(safe));
}

TEST(Emu, RefusesUnknownScenarios)
{
    // clang-format off
    const struct {
        const char* uri;
        const char* why;
    } cases[] = {
        {"kelvo-emu:/jammed", "unknown scenario \"jammed\""},
        {"kelvo-emu:/busy?cards=0", "bad value \"0\" for cards"},
        {"kelvo-emu:/short?bytes=8", "bad value \"8\" for bytes"},
        {"kelvo-emu:/ready?cards=2", "unknown URI option \"cards\" for ready"},
        {"socket://printer", "not a kelvo-emu URI"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const ProgramRun run = runEmu({"1", "user", "title", "1", ""}, {{"DEVICE_URI", c.uri}});
        EXPECT_EQ(run.exitStatus, 4) << c.uri;
        EXPECT_EQ(run.err.rfind(std::string("ERROR: kelvo-emu: ") + c.why, 0), 0u) << run.err;
    }
}

// A raw job comes as a file named by the seventh argument.
TEST(Emu, TakesTheJobFromTheFileItIsGiven)
{
    TempDir dir, jobs;
    std::string stream;
    for (const Cmd& cmd : {vrolMakeFeedCard(SEND_CARD_FEED), vrolMakeOutCard()})
        stream.append(reinterpret_cast<const char*>(cmd.Data()), cmd.GetLen());
    std::ofstream(dir.file("job.prn"), std::ios::binary) << stream;
    const ProgramRun run =
        runEmu({"7", "user", "title", "1", "", dir.file("job.prn")},
               {{"DEVICE_URI", "kelvo-emu:/ready"}, {"KELVO_EMU_DIR", jobs.path()}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(readFile(jobs.file("job-7/stream.prn")), stream);
    EXPECT_EQ(readFile(jobs.file("job-7/listing.txt")),
              "FeedCard type=0\nOutCard\n== Card 1: K210C, 1 side; front: blank\n");
    EXPECT_TRUE(std::filesystem::exists(jobs.file("job-7/card1-front.png")));
}

// A cancelled job (the spooler sends SIGTERM) is kept as far as it came.
TEST(Emu, CancelledJobIsKeptAsFarAsItCame)
{
    TempDir dir, jobs;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t emu = spawnChild([&] {
        dup2(pipeFds[0], 0);
        close(pipeFds[1]);
        dup2(open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        setenv("DEVICE_URI", "kelvo-emu:/ready", 1);
        setenv("KELVO_EMU_DIR", jobs.path().c_str(), 1);
        execl(KELVO_EMU_PATH, KELVO_EMU_PATH, "9", "user", "title", "1", "", nullptr);
        return 127;
    });
    close(pipeFds[0]);
    const Cmd feed = vrolMakeFeedCard(SEND_CARD_FEED);
    ASSERT_EQ(write(pipeFds[1], feed.Data(), feed.GetLen()), feed.GetLen());
    // The emulator has the feed command once it wrote it to its stream file.
    for (int i = 0; i < 200 && readFile(jobs.file("job-9/stream.prn")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(emu, SIGTERM);
    const ChildResult result = waitChild(emu, 30);
    close(pipeFds[1]);
    EXPECT_EQ(result.exitStatus, 0) << readFile(dir.file("err"));
    EXPECT_EQ(readFile(jobs.file("job-9/listing.txt")),
              "FeedCard type=0\n== Card 1: K210C, 1 side; front: blank; incomplete\n");
    EXPECT_NE(readFile(dir.file("err"))
                  .find("INFO: Kelvo emulator received 1 card(s), the last "
                        "one incomplete; job kept in "),
              std::string::npos)
        << readFile(dir.file("err"));
}

// Without a folder the emulator still plays the printer and keeps nothing.
TEST(Emu, WithoutAFolderKeepsNothing)
{
    const ProgramRun run =
        runEmu({"1", "user", "title", "1", ""}, {{"DEVICE_URI", "kelvo-emu:/ready"}});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.err.find("INFO: Kelvo emulator received 0 bytes (KELVO_EMU_DIR is not set: "
                           "the job is not kept)\n"),
              std::string::npos)
        << run.err;
}

} // namespace
