// Bidirectional jobs of the real filter against the test peer playing the
// backend: when the filter asks for the printer's status, which commands it
// waits for, and how a job ends when the printer stops answering or the job
// is cancelled.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <span>
#include <sstream>

#include "PageCanceller.h"
#include "StreamDecoder.h"
#include "peer/PeerHarness.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

constexpr double kJobTimeoutSeconds = 120;

// The printer acknowledges these commands with 8 bytes and answers the status
// query with 40; everything else goes out unanswered.
// clang-format off
const std::set<std::string> kAnsweredOps = {
    "FeedCard", "SetYMC",  "SetK",    "SetO",    "Panel",   "ReverseCard",
    "OutCard",  "Transfer", "CardType", "RWEnter", "RWLeave", "StatusQuery",
};
// clang-format on

// Blue with two black boxes: every colour panel and the black panel carry ink,
// on a VU5820 card erased around the stripe too.
RasterPage colourPage(unsigned width = 656, unsigned height = 1016, unsigned res = 300)
{
    RasterPage page = solidPage(40, 120, 200, width, height, res);
    const unsigned top = height * 600 / 1016;
    const unsigned bottom = height * 700 / 1016;
    const unsigned scale = res / 300;
    page.fill = [=](unsigned x, unsigned y, unsigned char* px) {
        const bool box =
            y >= top && y < bottom &&
            ((x >= 100 * scale && x < 250 * scale) || (x >= 480 * scale && x < 580 * scale));
        px[0] = box ? 0 : 40;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : 200;
    };
    return page;
}

// One command of the captured stream and the stream offset where it ends,
// data included: where the filter stands when it waits for an answer to it.
struct SentCommand {
    std::string op;
    size_t end = 0;
};

std::vector<SentCommand> sentCommands(const std::string& stream)
{
    const auto bytes =
        std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    const kelvo::decode::Decoded decoded = kelvo::decode::decodeStream(bytes);
    if (!decoded.ok())
        ADD_FAILURE() << "stream does not decode at " << decoded.error->offset << ": "
                      << decoded.error->message;
    std::vector<SentCommand> commands;
    for (size_t i = 0; i < decoded.commands.size(); ++i) {
        const size_t end =
            i + 1 < decoded.commands.size() ? decoded.commands[i + 1].offset : stream.size();
        commands.push_back({kelvo::decode::opName(decoded.commands[i].op), end});
    }
    return commands;
}

std::string answerOutcome(const std::string& op)
{
    return op == "StatusQuery" ? "drain=ok answer=40" : "drain=ok answer=8";
}

// The peer's log when every answered command got exactly one exchange right
// after it, in stream order; outcomes replace the drain and answer words of
// the exchanges they number (from 1).
std::vector<std::string> answeredExchanges(const std::vector<SentCommand>& commands,
                                           const std::map<size_t, std::string>& outcomes = {})
{
    std::vector<std::string> lines;
    for (const SentCommand& cmd : commands) {
        if (!kAnsweredOps.contains(cmd.op))
            continue;
        const size_t number = lines.size() + 1;
        const auto outcome = outcomes.find(number);
        lines.push_back("#" + std::to_string(number) + " at=" + std::to_string(cmd.end) +
                        " last=" + cmd.op + " " +
                        (outcome != outcomes.end() ? outcome->second : answerOutcome(cmd.op)));
    }
    return lines;
}

// The stream reduced to status queries and card feeds and ejects, e.g.
// "StatusQuery FeedCard OutCard StatusQuery".
std::string cardMarks(const std::vector<SentCommand>& commands)
{
    std::string marks;
    for (const SentCommand& cmd : commands) {
        if (cmd.op != "StatusQuery" && cmd.op != "FeedCard" && cmd.op != "OutCard")
            continue;
        marks += (marks.empty() ? "" : " ") + cmd.op;
    }
    return marks;
}

std::string joined(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// The commands the filter waited for, by the peer's "last=" words.
std::set<std::string> awaitedOps(const PeerRun& run)
{
    std::set<std::string> ops;
    for (const std::string& line : run.exchanges()) {
        const size_t from = line.find(" last=") + 6;
        ops.insert(line.substr(from, line.find(' ', from) - from));
    }
    return ops;
}

// The commands in the stream that the filter never waited for.
std::set<std::string> unawaitedOps(const std::vector<SentCommand>& commands,
                                   const std::set<std::string>& awaited)
{
    std::set<std::string> ops;
    for (const SentCommand& cmd : commands)
        if (!awaited.contains(cmd.op))
            ops.insert(cmd.op);
    return ops;
}

// Milliseconds (since the epoch, read as UTC) of every log line holding text;
// a line starts with its local date and time, "YYYY-MM-DD HH:MM:SS.mmm".
std::vector<long long> logTimesOf(const std::string& log, const std::string& text)
{
    std::vector<long long> times;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::tm tm {};
        int milli = 0;
        if (line.find(text) == std::string::npos ||
            std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &milli) != 7)
            continue;
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        times.push_back(timegm(&tm) * 1000LL + milli);
    }
    return times;
}

class BidiJobTest : public ::testing::Test {
protected:
    // The filter reads the raster file unless the test gives it another input.
    PeerJob job(const std::string& model, const PeerScript& script = {}) const
    {
        PeerJob j;
        j.stdinFile = rasterPath();
        j.peer = script;
        j.env = {{"PPD", ppdPath(model)},
                 {"KELVO_LOG_DIR", logDir.path()},
                 {"KELVO_DATA_DIR", buildDataDir()}};
        j.timeoutSeconds = kJobTimeoutSeconds;
        return j;
    }

    static std::vector<std::string> filterArgv(const std::string& options)
    {
        return {filterPath(), "1", "user", "title", "1", options};
    }

    PeerRun runJob(const std::string& model, const std::string& options,
                   const std::vector<RasterPage>& pages, const PeerScript& script = {})
    {
        EXPECT_TRUE(writeRaster(rasterPath(), pages));
        return runProgramWithPeer(filterArgv(options), job(model, script));
    }

    std::string log() const { return readFile(logDir.file("cp.log")); }
    std::string rasterPath() const { return work.file("job.ras"); }

    // A job that printed, or was cancelled, exits 0 with no error for the
    // spooler, and the peer saw a clean end.
    static void expectCleanExit(const PeerRun& run)
    {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(spoolerLines(run.err, "ERROR: "), "");
        EXPECT_EQ(withoutSpoolerLines(run.err), "");
        EXPECT_EQ(run.peerErr, "");
    }
    // A job the printer stopped exits 1 and tells the spooler exactly this.
    static void expectFailedExit(const PeerRun& run, const std::string& spooler)
    {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, spooler);
        EXPECT_EQ(run.peerErr, "");
    }

    TempDir work;
    TempDir logDir;
};

const char* const kLeftoverPrint = "Only one page but selected duplex, print last page";

// ---------------------------------------------------------------------------
// Status checks: before page 1 and after every card, never in mid-card.

struct StatusCase {
    const char* name;
    const char* options;
    int pages;
    const char* marks;
    bool leftoverPrint;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusCheckTest : public BidiJobTest, public ::testing::WithParamInterface<StatusCase> {};

} // namespace

TEST_P(StatusCheckTest, StatusIsCheckedBeforeTheFirstPageAndAfterEveryCard)
{
    const StatusCase& c = GetParam();
    const PeerRun run = runJob("k210c", c.options, std::vector<RasterPage>(c.pages, whitePage()));
    expectCleanExit(run);
    const auto commands = sentCommands(run.stream);
    EXPECT_EQ(cardMarks(commands), c.marks);
    EXPECT_EQ(run.exchanges(), answeredExchanges(commands));
    EXPECT_EQ(countOf(log(), kLeftoverPrint), c.leftoverPrint ? 1u : 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Jobs, StatusCheckTest,
    ::testing::Values(
        StatusCase{"OneSidedTwoPages", "Bidi=On", 2,
                   "StatusQuery FeedCard OutCard StatusQuery FeedCard OutCard StatusQuery", false},
        // Page 1 only holds the front: no card ends there, so no check.
        StatusCase{"TwoSidedTwoPages", "Bidi=On DualSidePrinting=On", 2,
                   "StatusQuery FeedCard OutCard StatusQuery", false},
        // The odd last page prints alone at document end, and is checked too.
        StatusCase{"TwoSidedThreePages", "Bidi=On DualSidePrinting=On", 3,
                   "StatusQuery FeedCard OutCard StatusQuery FeedCard OutCard StatusQuery", true}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });
// clang-format on

// ---------------------------------------------------------------------------
// Awaited commands: one exchange right after each answered command, none
// after the others.

namespace {

struct AwaitCase {
    const char* name;
    const char* model;
    const char* options;
    std::vector<RasterPage> pages;
    const char* awaited;   // distinct commands followed by an exchange
    const char* unawaited; // distinct commands sent without one
};

void PrintTo(const AwaitCase& c, std::ostream* os) { *os << c.name; }

class AwaitedCommandTest : public BidiJobTest, public ::testing::WithParamInterface<AwaitCase> {};

const char* const kK210RWSettingsAndImages =
    "RWCardInput RWCardOut RWCardOutput RWCardType RWContrast RWEraseImage "
    "RWErasingTemperature RWImage RWPrintSpeed RWPrintTemperature RWSerialStart "
    "RWSetCardSurface";

} // namespace

TEST_P(AwaitedCommandTest, EveryAnsweredCommandIsAwaitedOnce)
{
    const AwaitCase& c = GetParam();
    const PeerRun run = runJob(c.model, c.options, c.pages);
    expectCleanExit(run);
    const auto commands = sentCommands(run.stream);
    const std::set<std::string> awaited = awaitedOps(run);
    EXPECT_EQ(joined(awaited), c.awaited);
    EXPECT_EQ(joined(unawaitedOps(commands, awaited)), c.unawaited);
    // A job that awaits nothing (bidirectional setting off) never uses the channels.
    const bool bidi = *c.awaited != '\0';
    EXPECT_EQ(run.exchanges(), bidi ? answeredExchanges(commands) : std::vector<std::string> {});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Models, AwaitedCommandTest,
    ::testing::Values(
        AwaitCase{"K210C_TwoSided", "k210c", "Bidi=On DualSidePrinting=On",
                  {colourPage(), colourPage()},
                  "FeedCard OutCard Panel ReverseCard SetK SetO SetYMC StatusQuery", ""},
        AwaitCase{"Q452_TwoSided", "q452", "Bidi=On DualSidePrinting=On Rbn=YMCK",
                  {colourPage(1324, 2112, 600), colourPage(1324, 2112, 600)},
                  "CardType FeedCard OutCard Panel ReverseCard StatusQuery Transfer", ""},
        // Erasing around the stripe leaves colour on both sides; the
        // rewritable settings between enter and leave are never answered.
        AwaitCase{"VU5820_TwoSided", "vu5820",
                  "Bidi=On DualSidePrinting=On Erase=ISO EraseBack=ISO",
                  {colourPage(), colourPage()},
                  "FeedCard OutCard Panel RWEnter RWLeave ReverseCard SetK SetO SetYMC "
                  "StatusQuery",
                  "RWCardType RWContrast RWErasingTemperature RWPrintSpeed RWPrintTemperature"},
        // Model 211 waits only for its status.
        AwaitCase{"K210RW_OneSided", "k210rw", "Bidi=On", {colourPage(648)}, "StatusQuery",
                  kK210RWSettingsAndImages},
        AwaitCase{"K210C_BidiOff", "k210c", "Bidi=Off", {colourPage()}, "",
                  "FeedCard OutCard Panel SetK SetO SetYMC"}),
    [](const ::testing::TestParamInfo<AwaitCase>& info) { return info.param.name; });
// clang-format on

// ---------------------------------------------------------------------------
// A busy printer: the job waits, one query a second, until the printer is ready.

namespace {

struct BusyCase {
    const char* name;
    std::vector<std::vector<unsigned char>> statuses; // answers in turn, the last repeating
    int queriesBeforeCard;
    const char* spooler; // what the spooler is told
};

// The first answer of a job clears a not-answering state an earlier job left.
const char* const kAnswered = "STATE: -offline-report\n";
const std::string kBusyThenReady = std::string(kAnswered) +
                                   "STATE: +kelvo-printer-busy\n"
                                   "INFO: The printer is busy: waiting until it is ready\n"
                                   "STATE: -kelvo-printer-busy\n"
                                   "INFO: Printing card 1\n"
                                   "PAGE: 1 1\n";

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyPrinterTest : public BidiJobTest, public ::testing::WithParamInterface<BusyCase> {};

const std::vector<unsigned char> kReady = statusAnswer(kReadyMainStatus);

} // namespace

TEST_P(BusyPrinterTest, FirstCardWaitsUntilThePrinterIsReady)
{
    const BusyCase& c = GetParam();
    PeerScript script;
    for (const auto& answer : c.statuses)
        script.statuses.push_back(toHex(answer));
    const PeerRun run = runJob("k210c", "Bidi=On", {whitePage()}, script);
    expectCleanExit(run);
    EXPECT_EQ(run.err, c.spooler);

    const auto commands = sentCommands(run.stream);
    std::string marks;
    for (int i = 0; i < c.queriesBeforeCard; ++i)
        marks += "StatusQuery ";
    EXPECT_EQ(cardMarks(commands), marks + "FeedCard OutCard StatusQuery");
    EXPECT_EQ(run.exchanges(), answeredExchanges(commands));
    // Each query follows a 1-second sleep.
    const std::vector<long long> queries = logTimesOf(log(), "Get status");
    ASSERT_EQ(queries.size(), static_cast<size_t>(c.queriesBeforeCard + 1));
    for (int i = 1; i < c.queriesBeforeCard; ++i)
        EXPECT_GE(queries[i] - queries[i - 1], 950) << "query " << i + 1;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StatusAnswers, BusyPrinterTest,
    ::testing::Values(
        BusyCase{"Busy4D000101",
                 {statusAnswer(kBusyMainStatus), statusAnswer(kBusyMainStatus), kReady}, 3,
                 kBusyThenReady.c_str()},
        BusyCase{"Busy4D000A01", {statusAnswer(0x4D000A01), statusAnswer(0x4D000A01), kReady}, 3,
                 kBusyThenReady.c_str()},
        BusyCase{"RemainingBufferOne",
                 {statusAnswer(kReadyMainStatus, 0, kNoError, kNoWarning, 1),
                  statusAnswer(kReadyMainStatus, 0, kNoError, kNoWarning, 1), kReady},
                 3, kBusyThenReady.c_str()},
        // An error code does not stop the job: the spooler shows it while it lasts.
        BusyCase{"ErrorAndWarning", {statusAnswer(kReadyMainStatus, 0, 0x45000010, 0x57000020)},
                 1,
                 "STATE: -offline-report\n"
                 "WARNING: The printer reports error code 0x45000010\n"
                 "STATE: +kelvo-printer-error\n"
                 "INFO: Printing card 1\n"
                 "PAGE: 1 1\n"}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return info.param.name; });
// clang-format on

// ---------------------------------------------------------------------------
// A printer that stops answering ends the job where it stands. Each of these
// waits out the filter's 15-second limit once.

namespace {

const char* const kStoppedAnswering =
    "STATE: +offline-report\n"
    "ERROR: The printer stopped answering (nothing within 15 seconds): the job was stopped\n";

} // namespace

TEST_F(BidiJobTest, SilentPrinterEndsTheCardAtTheUnansweredPanel)
{
    PeerScript script;
    // Status, feed and area answered; the yellow panel and everything after not.
    script.exchanges = {"drain=ok", "drain=ok", "drain=ok"};
    script.fallback = "answer=silent";
    const PeerRun run = runJob("k210c", "Bidi=On", {colourPage()}, script);
    expectFailedExit(run, std::string(kAnswered) + "INFO: Printing card 1\n" + kStoppedAnswering);

    const auto commands = sentCommands(run.stream);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands.back().op, "Panel");
    EXPECT_EQ(run.exchanges(), answeredExchanges(commands, {{4, "drain=ok answer=none"}}));
    const std::string text = log();
    EXPECT_EQ(countOf(text, "Receive data failed (cupsBackChannelRead failed)"), 1u);
    EXPECT_EQ(countOf(text, "Send out card command"), 0u);
    EXPECT_EQ(countOf(text, "Get status"), 1u);
}

TEST_F(BidiJobTest, FailedStatusAfterTheFirstCardStopsTheJob)
{
    PeerScript script;
    // Status, feed and eject answered; the backend refuses the drain of the
    // status query after card 1 and the printer says nothing.
    script.exchanges = {"drain=ok", "drain=ok", "drain=ok", "drain=2 answer=silent"};
    const PeerRun run = runJob("k210c", "Bidi=On", {whitePage(), whitePage()}, script);
    expectFailedExit(run, std::string(kAnswered) + "INFO: Printing card 1\nPAGE: 1 1\n" +
                              kStoppedAnswering);

    const auto commands = sentCommands(run.stream);
    EXPECT_EQ(cardMarks(commands), "StatusQuery FeedCard OutCard StatusQuery");
    EXPECT_EQ(run.exchanges(), answeredExchanges(commands, {{4, "drain=2 answer=none"}}));
    const std::string text = log();
    EXPECT_EQ(countOf(text, "cupsSideChannelDoRequest result: 2"), 1u);
    EXPECT_EQ(countOf(text, "Select time out!"), 1u);
    EXPECT_EQ(countOf(text, "Start Page 2"), 0u);
}

// The answer's bytes are not examined: an answer after a refused drain, or a
// short one, lets the card go on.
TEST_F(BidiJobTest, AnyAnswerAcknowledgesACommand)
{
    PeerScript script;
    script.exchanges = {"drain=ok", "drain=2", "answer=3"};
    const PeerRun run = runJob("k210c", "Bidi=On", {whitePage()}, script);
    expectCleanExit(run);

    const auto commands = sentCommands(run.stream);
    EXPECT_EQ(cardMarks(commands), "StatusQuery FeedCard OutCard StatusQuery");
    EXPECT_EQ(run.exchanges(),
              answeredExchanges(commands, {{2, "drain=2 answer=8"}, {3, "drain=ok answer=3"}}));
    const std::string text = log();
    EXPECT_EQ(countOf(text, "cupsSideChannelDoRequest result: 2"), 1u);
    EXPECT_EQ(countOf(text, "data is available, code is 1!"), 1u);
}

// ---------------------------------------------------------------------------
// Cancellation: SIGTERM while page 1 of a two-sided card is read.

TEST_F(BidiJobTest, SigtermDuringTheFrontOfATwoSidedCardPrintsNothing)
{
    const RasterPage page = colourPage();
    ASSERT_TRUE(writeRaster(rasterPath(), {page, page}));
    // The stream stops halfway through the front's pixels until the signal is sent.
    const size_t holdAt =
        sizeof(uint32_t) + sizeof(cups_page_header2_t) + size_t(page.width) * page.height * 3 / 2;
    const std::string pidFile = work.file("pid");
    PageCanceller canceller(work.file("stdin"), rasterPath(), holdAt, logDir.file("cp.log"),
                            pidFile);
    PeerJob j = job("k210c");
    j.stdinFile = work.file("stdin");
    const std::vector<std::string> args = filterArgv("Bidi=On DualSidePrinting=On");
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const PeerRun run = runChildWithPeer(
        [&] {
            PageCanceller::writePidFile(pidFile.c_str());
            execv(argv[0], argv.data());
            return false;
        },
        j);
    canceller.join();
    ASSERT_TRUE(canceller.sentSigterm());
    expectCleanExit(run);

    // Only the status check before page 1 reached the printer.
    const auto commands = sentCommands(run.stream);
    EXPECT_EQ(cardMarks(commands), "StatusQuery");
    EXPECT_EQ(run.exchanges(), answeredExchanges(commands));
    const std::string text = log();
    EXPECT_EQ(countOf(text, "PageProc method in."), 1u);
    EXPECT_EQ(countOf(text, "Start Page 2"), 0u);
    EXPECT_EQ(countOf(text, "Send feed card command"), 0u);
    EXPECT_EQ(countOf(text, kLeftoverPrint), 0u);
}
