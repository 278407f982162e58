// Whole cards printed inside the test process: the page pipeline with the
// real renderers, card printers, ribbons and senders writes through an
// in-memory link installed for the thread, and the stream it writes is the one
// the filter binary writes to standard output for the same pages and settings.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Command/CmdHandler.h"
#include "Job/SpoolerMessage.h"
#include "Listing.h"
#include "PagePipeline.h"
#include "StatusAnswer.h"
#include "Status/StatusHandler.h"
#include "StreamDecoder.h"
#include "command/TestBytes.h"
#include "support/JobFixture.h"
#include "support/LogCapture.h"
#include "support/MemoryLink.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;
using Bytes = MemoryLink::Bytes;

namespace {

// Blue with a pure black box, so that every colour panel and the black panel
// carry ink.
RasterPage cardPage(unsigned width, unsigned height, unsigned res)
{
    RasterPage page = solidPage(40, 120, 200, width, height, res);
    page.fill = [=](unsigned x, unsigned y, unsigned char* px) {
        const bool box =
            y >= height / 2 && y < height / 2 + height / 10 && x >= width / 6 && x < width / 2;
        px[0] = box ? 0 : 40;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : 200;
    };
    return page;
}

const RasterPage kColourPage = cardPage(656, 1016, 300);

// The pixels of a test page, line by line from the top.
class FillLines : public PageLines {
public:
    explicit FillLines(const RasterPage& page) : m_page(page) {}
    bool Read(unsigned char* line, unsigned length) override
    {
        const unsigned pixelBytes = m_page.bitsPerPixel / 8;
        for (unsigned x = 0; x < m_page.width && (x + 1) * pixelBytes <= length; ++x)
            m_page.fill(x, m_row, line + x * pixelBytes);
        ++m_row;
        return true;
    }

private:
    const RasterPage& m_page;
    unsigned m_row = 0;
};

// The job's spooler lines, in the form the filter writes them.
class SpoolerLines : public SpoolerSink {
public:
    void Error(const std::string& text) override { lines += "ERROR: " + text + "\n"; }
    void Warning(const std::string& text) override { lines += "WARNING: " + text + "\n"; }
    void Info(const std::string& text) override { lines += "INFO: " + text + "\n"; }
    void SetState(const std::string& reason) override { lines += "STATE: +" + reason + "\n"; }
    void ClearState(const std::string& reason) override { lines += "STATE: -" + reason + "\n"; }
    void Page(int page, int copies) override
    {
        lines += "PAGE: " + std::to_string(page) + " " + std::to_string(copies) + "\n";
    }

    std::string lines;
};

// The pipeline keeps a pointer to the flag for the whole process.
volatile sig_atomic_t g_cancel = 0;

// A job run the way a front end runs one through the page pipeline, on the
// thread's link; false when it stopped before its end.
bool printPages(const std::string& model, const std::string& options,
                const std::vector<RasterPage>& pages)
{
    setenv("KELVO_DATA_DIR", buildDataDir().c_str(), 1);
    g_cancel = 0;
    PagePipeline pipeline(&g_cancel);
    PpdPtr ppd = openMarkedPpd(ppdPath(model), options);
    pipeline.Settings().Initialize(ppd.get(), "1");
    for (const RasterPage& page : pages) {
        pipeline.Header() = rasterHeader(page);
        if (!pipeline.StartPage())
            return false;
        FillLines lines(page);
        if (!pipeline.PageProc(lines))
            pipeline.Cancel();
        if (!pipeline.EndPage())
            pipeline.Cancel();
        if (pipeline.Canceled())
            return false;
    }
    pipeline.PrintLeftover();
    return true;
}

// A job's stream and spooler lines on a fresh in-memory link.
struct LinkRun {
    MemoryLink link;
    std::string spooler;
    bool completed = false;
};

void runOn(LinkRun& run, const std::string& model, const std::string& options,
           const std::vector<RasterPage>& pages)
{
    SpoolerLines sink;
    {
        ScopedSpoolerSink useSink(sink);
        ScopedPrinterLink useLink(run.link);
        run.completed = printPages(model, options, pages);
    }
    run.spooler = sink.lines;
}

kelvo::decode::Decoded decode(const Bytes& bytes) { return kelvo::decode::decodeStream(bytes); }

std::string listing(const Bytes& bytes)
{
    return kelvo::decode::formatListing(decode(bytes).commands);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct CardCase {
    const char* name;
    const char* model;
    const char* options;
    std::vector<RasterPage> pages;
    const char* firstCommand; // first and last line of the card's listing
    const char* lastCommand;
};

void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

class MemoryLinkCardTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(MemoryLinkCardTest, WritesWhatTheFilterWrites)
{
    const CardCase& c = GetParam();
    LogCapture log;
    LinkRun inProcess;
    runOn(inProcess, c.model, c.options, c.pages);
    ASSERT_TRUE(inProcess.completed) << inProcess.spooler;
    const kelvo::decode::Decoded decoded = decode(inProcess.link.written());
    ASSERT_TRUE(decoded.ok()) << kelvo::decode::formatError(*decoded.error);
    ASSERT_FALSE(decoded.commands.empty());
    EXPECT_EQ(kelvo::decode::formatCommand(decoded.commands.front()), c.firstCommand);
    EXPECT_EQ(kelvo::decode::formatCommand(decoded.commands.back()), c.lastCommand);
    EXPECT_TRUE(inProcess.link.drains().empty());

    TempDir dir;
    ASSERT_TRUE(writeRaster(dir.file("job.ras"), c.pages));
    FilterOptions o;
    o.args = {"1", "user", "title", "1", c.options};
    o.stdinFile = dir.file("job.ras");
    o.ppd = ppdPath(c.model);
    o.logDir = dir.path();
    const FilterRun filter = runFilter(o);
    ASSERT_EQ(filter.exitStatus, 0) << filter.err;
    const Bytes filterStream(filter.out.begin(), filter.out.end());
    EXPECT_EQ(listing(inProcess.link.written()), listing(filterStream));
    EXPECT_TRUE(inProcess.link.written() == filterStream) << "the streams differ in their data";
    EXPECT_EQ(inProcess.spooler, spoolerLines(filter.err));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Models, MemoryLinkCardTest,
    ::testing::Values(
        CardCase{"K210C_TwoSided", "k210c", "DualSidePrinting=On", {kColourPage, kColourPage},
                 "FeedCard type=0", "OutCard"},
        CardCase{"K210RW_OneSided", "k210rw", "", {cardPage(648, 1016, 300)},
                 "RWCardType \"mblack\"", "RWCardOut"},
        CardCase{"Q452_OneSided", "q452", "Rbn=YMCK", {cardPage(1324, 2112, 600)},
                 "FeedCard type=0", "CardType type=0 mode=1"},
        CardCase{"VU5820_TwoSided", "vu5820", "Erase=ISO EraseBack=ISO DualSidePrinting=On",
                 {kColourPage, kColourPage}, "FeedCard type=0", "OutCard"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The printer acknowledges these with 8 bytes and answers the status query
// with 40; the rewritable-card settings and images go out unanswered.
// clang-format off
const std::set<kelvo::decode::Op> kAnswered = {
    kelvo::decode::Op::FeedCard,    kelvo::decode::Op::SetYMC,   kelvo::decode::Op::SetK,
    kelvo::decode::Op::SetO,        kelvo::decode::Op::Panel,    kelvo::decode::Op::ReverseCard,
    kelvo::decode::Op::OutCard,     kelvo::decode::Op::Transfer, kelvo::decode::Op::CardType,
    kelvo::decode::Op::RWEnter,     kelvo::decode::Op::RWLeave,  kelvo::decode::Op::StatusQuery,
};
// clang-format on

// Where the stream stands after each answered command, its data included.
std::vector<size_t> answeredEnds(const Bytes& bytes)
{
    std::vector<size_t> ends;
    for (const kelvo::decode::Command& cmd : decode(bytes).commands)
        if (kAnswered.count(cmd.op) != 0)
            ends.push_back(cmd.offset + cmd.size + cmd.data.size());
    return ends;
}

const Bytes kStatusQuery = hexBytes("1C 41 50 00 00 00 00 00");
const Bytes kReady = kelvo::printer::statusAnswer(kelvo::printer::kReadyMainStatus);

// A bidirectional job asks for the status before the first card and after
// each card, and waits for the answer after every acknowledged command and
// after no other; the answers change nothing of what is sent.
TEST(MemoryLink, BidirectionalCardWaitsForEachAnswer)
{
    LogCapture log;
    const std::vector<RasterPage> pages = {kColourPage, kColourPage};
    const char* const twoSided = "Erase=ISO EraseBack=ISO DualSidePrinting=On";
    LinkRun oneWay;
    runOn(oneWay, "vu5820", twoSided, pages);
    const size_t acks = answeredEnds(oneWay.link.written()).size();
    ASSERT_GT(acks, 20u);

    LinkRun bidi;
    bidi.link.answers.push_back(kReady);
    bidi.link.answers.insert(bidi.link.answers.end(), acks, MemoryLink::ack());
    bidi.link.answers.push_back(kReady);
    runOn(bidi, "vu5820", std::string(twoSided) + " Bidi=On", pages);
    EXPECT_TRUE(bidi.completed) << bidi.spooler;
    EXPECT_TRUE(bidi.link.written() == cat({kStatusQuery, oneWay.link.written(), kStatusQuery}));
    EXPECT_EQ(bidi.link.drains(), answeredEnds(bidi.link.written()));
    EXPECT_TRUE(bidi.link.answers.empty());
    EXPECT_EQ(bidi.link.secondsWaited(), 0.0);
    EXPECT_EQ(bidi.spooler, "STATE: -offline-report\n" + oneWay.spooler);
}

struct FailureCase {
    const char* name;
    size_t acks;       // acknowledgements the printer gives after its first status
    size_t writeLimit; // bytes the connection takes
    size_t drains;
    double secondsWaited;
    const char* spooler;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MemoryLinkFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The card stops at the command that failed and the job ends; the spooler
// hears why.
TEST_P(MemoryLinkFailureTest, CardStopsAtTheFailedCommand)
{
    const FailureCase& c = GetParam();
    LogCapture log;
    const std::vector<RasterPage> pages = {kColourPage};
    LinkRun oneWay;
    runOn(oneWay, "k210c", "", pages);
    const Bytes expected = cat({kStatusQuery, oneWay.link.written()});

    LinkRun bidi;
    bidi.link.answers.push_back(kReady);
    bidi.link.answers.insert(bidi.link.answers.end(), c.acks, MemoryLink::ack());
    bidi.link.writeLimit = c.writeLimit;
    runOn(bidi, "k210c", "Bidi=On", pages);
    EXPECT_FALSE(bidi.completed);
    EXPECT_EQ(bidi.spooler, c.spooler);
    EXPECT_EQ(bidi.link.drains().size(), c.drains);
    EXPECT_EQ(bidi.link.secondsWaited(), c.secondsWaited);
    // Nothing is sent after the command that was not answered.
    const size_t sent = std::min(c.writeLimit, answeredEnds(expected)[c.acks + 1]);
    EXPECT_TRUE(bidi.link.written() == Bytes(expected.begin(), expected.begin() + sent));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Links, MemoryLinkFailureTest,
    ::testing::Values(
        FailureCase{"SilentAfterTwoAnswers", 2, SIZE_MAX, 4, 15,
                    "STATE: -offline-report\nINFO: Printing card 1\nSTATE: +offline-report\n"
                    "ERROR: The printer stopped answering (nothing within 15 seconds): the job "
                    "was stopped\n"},
        FailureCase{"SilentAfterTheStatus", 0, SIZE_MAX, 2, 15,
                    "STATE: -offline-report\nINFO: Printing card 1\nSTATE: +offline-report\n"
                    "ERROR: The printer stopped answering (nothing within 15 seconds): the job "
                    "was stopped\n"},
        FailureCase{"ClosedInTheYellowPanel", 2, 10000, 3, 0,
                    "STATE: -offline-report\nINFO: Printing card 1\nERROR: The connection to the "
                    "printer was closed: the job was stopped\n"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The status reader asks and reads on the same link as the senders.
TEST(MemoryLink, StatusIsQueriedAndReadOnTheThreadsLink)
{
    LogCapture log;
    MemoryLink link;
    link.answers.push_back(kelvo::printer::statusAnswer(0x4D000A01, 0x12345678, 0x45000001,
                                                        kelvo::printer::kNoWarning, 200));
    StatusHandler handler;
    SpoolerLines sink;
    {
        ScopedSpoolerSink useSink(sink);
        ScopedPrinterLink useLink(link);
        ASSERT_TRUE(handler.GetStatus());
    }
    EXPECT_EQ(spacedHex(link.written()), spacedHex(kStatusQuery));
    EXPECT_EQ(handler.MainStatus(), 0x4D000A01u);
    EXPECT_EQ(handler.SubStatus(), 0x12345678u);
    EXPECT_TRUE(handler.HasError());
    EXPECT_EQ(handler.RemainBuf(), 200);
    EXPECT_EQ(sink.lines, "STATE: -offline-report\n");
    EXPECT_NE(log.text().find("Main status: 0x4d000a01, SubStatus: 0x12345678, Remain buf: 200"),
              std::string::npos);
}

// A front end that runs several jobs cancels one through its link.
TEST(MemoryLink, CancelledLinkEndsTheWaitForThePrinter)
{
    g_cancel = 0;
    MemoryLink link;
    link.cancelled = true;
    ScopedPrinterLink useLink(link);
    EXPECT_TRUE(StatusHandler().Check());
    EXPECT_TRUE(link.written().empty());
}

// The innermost scope's link is the thread's link; its end puts the outer one
// back. Another thread keeps its own.
TEST(MemoryLink, ScopesNestPerThread)
{
    MemoryLink outer;
    MemoryLink inner;
    MemoryLink other;
    const unsigned char byte = 0x1B;
    ScopedPrinterLink useOuter(outer);
    {
        ScopedPrinterLink useInner(inner);
        EXPECT_TRUE(sendData(&byte, 1));
        std::thread([&] {
            ScopedPrinterLink useOther(other);
            sendData(&byte, 1);
            sendData(&byte, 1);
        }).join();
    }
    EXPECT_TRUE(sendData(&byte, 1));
    EXPECT_TRUE(sendData(&byte, 1));
    EXPECT_TRUE(sendData(&byte, 1));
    EXPECT_EQ(inner.written().size(), 1u);
    EXPECT_EQ(other.written().size(), 2u);
    EXPECT_EQ(outer.written().size(), 3u);
}

} // namespace
