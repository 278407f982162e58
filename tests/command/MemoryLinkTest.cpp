// Whole cards printed inside the test process: the real card printers,
// ribbons and senders write through an in-memory link installed for the
// thread, and the stream they write is the one the filter binary writes to
// standard output for the same pages and settings.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Command/CmdHandler.h"
#include "Listing.h"
#include "Printer/CardPrinter.h"
#include "Printer/Printer210RW.h"
#include "Printer/Printer5820.h"
#include "Printer/PrinterK210C.h"
#include "Printer/PrinterQ452.h"
#include "StatusAnswer.h"
#include "Status/StatusHandler.h"
#include "StreamDecoder.h"
#include "command/TestBytes.h"
#include "ribbon/RibbonSide.h"
#include "support/MemoryLink.h"

using namespace kelvo::test;

namespace {

constexpr double kAnswerSeconds = 15;

// Blue with a pure black box, so that every colour panel and the black panel
// carry ink.
RasterPage cardPage(unsigned width, unsigned height, unsigned res)
{
    RasterPage page = solidPage(40, 120, 200, width, height, res);
    page.fill = [=](unsigned x, unsigned y, unsigned char* px) {
        const bool box = y >= height / 2 && y < height / 2 + height / 10 && x >= width / 6 &&
                         x < width / 2;
        px[0] = box ? 0 : 40;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : 200;
    };
    return page;
}

// The page as the job driver reads it from the raster stream.
std::unique_ptr<xImage> pageImage(const RasterPage& page)
{
    std::vector<unsigned char> bytes(size_t(page.width) * page.height * 3);
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned x = 0; x < page.width; ++x)
            page.fill(x, y, &bytes[(size_t(y) * page.width + x) * 3]);
    return std::make_unique<xImage>(bytes.data(), page.width * 3, page.width, page.height, 24);
}

std::unique_ptr<CardPrinter> printerFor(const JobInfo& job)
{
    switch (job.Printer()) {
    case K210C:
        return std::make_unique<PrinterK210C>(job);
    case K210RW:
        return std::make_unique<Printer210RW>(job);
    case Q452:
        return std::make_unique<PrinterQ452>(job);
    default:
        return std::make_unique<Printer5820>(job);
    }
}

// Everything written to standard error (the spooler's lines) while it lives.
class StderrCapture {
public:
    StderrCapture() : m_saved(dup(STDERR_FILENO))
    {
        const int fd = open(m_dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        return readFile(m_dir.file("err"));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    TempDir m_dir;
    int m_saved;
};

// The pages printed the way the job driver prints them, on the thread's link:
// each page rendered for its model and handed to the card's printer, which
// sends the card on its last page and is deleted then; the odd last page of a
// two-sided job goes out alone. False at the first step that fails.
bool printPages(const std::string& model, const std::string& options,
                const std::vector<RasterPage>& pages)
{
    setenv("KELVO_DATA_DIR", buildDataDir().c_str(), 1);
    cups_page_header2_t header = rasterHeader(pages.front());
    JobInfo job = makeJobInfo(model, options, 1, &header);
    std::unique_ptr<CardPrinter> printer;
    for (size_t i = 0; i < pages.size(); ++i) {
        header = rasterHeader(pages[i]);
        job.SetPage(static_cast<int>(i + 1));
        job.SetHeader(&header);
        if (!printer)
            printer = printerFor(job);
        printer->SetJobInfo(job);
        std::unique_ptr<xImage> image = pageImage(pages[i]);
        renderFor(job, image.get());
        if (!printer->SetRibbon(image.get()))
            return false;
        image.release();
        if (!printer->Print())
            return false;
        if (job.IsCardEndPage())
            printer.reset();
    }
    return !printer || printer->PrintSimplex();
}

std::string streamOf(const std::vector<unsigned char>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::vector<unsigned char> bytesOf(const std::string& stream)
{
    return {stream.begin(), stream.end()};
}

kelvo::decode::Decoded decode(const std::vector<unsigned char>& bytes)
{
    return kelvo::decode::decodeStream(bytes);
}

std::string listing(const std::vector<unsigned char>& bytes)
{
    return kelvo::decode::formatListing(decode(bytes).commands);
}

struct CardCase {
    const char* name;
    const char* model;
    const char* options;
    std::vector<RasterPage> pages;
    const char* firstCommand;  // first and last line of the card's listing
    const char* lastCommand;
};

void PrintTo(const CardCase& c, std::ostream* os)
{
    *os << c.name;
}

const RasterPage kColourPage = cardPage(656, 1016, 300);

const std::vector<CardCase>& cardCases()
{
    static const std::vector<CardCase> cases = {
        {"K210C_TwoSided", "k210c", "DualSidePrinting=On", {kColourPage, kColourPage},
         "FeedCard type=0", "OutCard"},
        {"K210RW_OneSided", "k210rw", "", {cardPage(648, 1016, 300)}, "RWCardType \"mblack\"",
         "RWCardOut"},
        {"Q452_OneSided", "q452", "Rbn=YMCK", {cardPage(1324, 2112, 600)}, "FeedCard type=0",
         "CardType type=0 mode=1"},
        {"VU5820_TwoSided", "vu5820", "Erase=ISO EraseBack=ISO DualSidePrinting=On",
         {kColourPage, kColourPage}, "FeedCard type=0", "OutCard"},
    };
    return cases;
}

class MemoryLinkCardTest : public ::testing::TestWithParam<CardCase> {};

TEST_P(MemoryLinkCardTest, WritesWhatTheFilterWrites)
{
    const CardCase& c = GetParam();
    LogCapture log;
    MemoryLink link;
    {
        ScopedPrinterLink useLink(link);
        ASSERT_TRUE(printPages(c.model, c.options, c.pages));
    }
    const kelvo::decode::Decoded decoded = decode(link.written());
    ASSERT_TRUE(decoded.ok()) << kelvo::decode::formatError(*decoded.error);
    ASSERT_FALSE(decoded.commands.empty());
    EXPECT_EQ(kelvo::decode::formatCommand(decoded.commands.front()), c.firstCommand);
    EXPECT_EQ(kelvo::decode::formatCommand(decoded.commands.back()), c.lastCommand);
    EXPECT_TRUE(link.drains().empty());

    TempDir dir;
    ASSERT_TRUE(writeRaster(dir.file("job.ras"), c.pages));
    FilterOptions o;
    o.args = {"1", "user", "title", "1", c.options};
    o.stdinFile = dir.file("job.ras");
    o.ppd = ppdPath(c.model);
    o.logDir = dir.path();
    const FilterRun run = runFilter(o);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(listing(link.written()), listing(bytesOf(run.out)));
    EXPECT_TRUE(streamOf(link.written()) == run.out) << "the streams differ in their data";
}

INSTANTIATE_TEST_SUITE_P(Models, MemoryLinkCardTest, ::testing::ValuesIn(cardCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The printer acknowledges these with 8 bytes; the rewritable-card settings
// and images go out unanswered.
const std::set<kelvo::decode::Op> kAcknowledged = {
    kelvo::decode::Op::FeedCard,    kelvo::decode::Op::SetYMC,   kelvo::decode::Op::SetK,
    kelvo::decode::Op::SetO,        kelvo::decode::Op::Panel,    kelvo::decode::Op::ReverseCard,
    kelvo::decode::Op::OutCard,     kelvo::decode::Op::Transfer, kelvo::decode::Op::CardType,
    kelvo::decode::Op::RWEnter,     kelvo::decode::Op::RWLeave,
};

// Where the stream stands after each acknowledged command, its data included.
std::vector<size_t> acknowledgedEnds(const std::vector<unsigned char>& bytes)
{
    std::vector<size_t> ends;
    for (const kelvo::decode::Command& cmd : decode(bytes).commands)
        if (kAcknowledged.count(cmd.op) != 0)
            ends.push_back(cmd.offset + cmd.size + cmd.data.size());
    return ends;
}

const char* const kTwoSidedVu5820 = "Erase=ISO EraseBack=ISO DualSidePrinting=On";

std::vector<unsigned char> oneWayStream(const std::string& model, const std::string& options,
                                        const std::vector<RasterPage>& pages)
{
    MemoryLink link;
    ScopedPrinterLink useLink(link);
    EXPECT_TRUE(printPages(model, options, pages));
    return link.written();
}

// A bidirectional job waits for the answer after every acknowledged command
// and after no other; the answers change nothing of what is sent.
TEST(MemoryLink, BidirectionalCardWaitsForEachAcknowledgement)
{
    LogCapture log;
    const std::vector<RasterPage> pages = {kColourPage, kColourPage};
    const std::vector<unsigned char> oneWay = oneWayStream("vu5820", kTwoSidedVu5820, pages);
    const std::vector<size_t> ends = acknowledgedEnds(oneWay);
    ASSERT_GT(ends.size(), 20u);

    MemoryLink link;
    link.answers.assign(ends.size(), MemoryLink::ack());
    StderrCapture err;
    {
        ScopedPrinterLink useLink(link);
        ASSERT_TRUE(printPages("vu5820", std::string(kTwoSidedVu5820) + " Bidi=On", pages));
    }
    EXPECT_EQ(err.text(), "STATE: -offline-report\n");
    EXPECT_TRUE(link.written() == oneWay);
    EXPECT_EQ(link.drains(), ends);
    EXPECT_TRUE(link.answers.empty());
    EXPECT_EQ(link.secondsWaited(), 0.0);
}

struct FailureCase {
    const char* name;
    size_t answers;     // acknowledgements the printer gives
    size_t writeLimit;  // bytes the connection takes
    size_t drains;
    double secondsWaited;
    const char* spooler;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class MemoryLinkFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The card stops at the first command that fails; the spooler hears why.
TEST_P(MemoryLinkFailureTest, CardStopsAtTheFailedCommand)
{
    const FailureCase& c = GetParam();
    LogCapture log;
    const std::vector<RasterPage> pages = {kColourPage};
    const std::vector<unsigned char> oneWay = oneWayStream("k210c", "", pages);
    const std::vector<size_t> ends = acknowledgedEnds(oneWay);

    MemoryLink link;
    link.answers.assign(c.answers, MemoryLink::ack());
    link.writeLimit = c.writeLimit;
    StderrCapture err;
    {
        ScopedPrinterLink useLink(link);
        EXPECT_FALSE(printPages("k210c", "Bidi=On", pages));
    }
    EXPECT_EQ(err.text(), c.spooler);
    EXPECT_EQ(link.drains().size(), c.drains);
    EXPECT_EQ(link.secondsWaited(), c.secondsWaited);
    // Nothing is sent after the command that was not answered.
    const size_t sent = std::min(c.writeLimit, ends[c.answers]);
    EXPECT_TRUE(link.written() ==
                std::vector<unsigned char>(oneWay.begin(), oneWay.begin() + sent));
}

INSTANTIATE_TEST_SUITE_P(
    Links, MemoryLinkFailureTest,
    ::testing::Values(
        FailureCase{"SilentAfterTwoAnswers", 2, SIZE_MAX, 3, kAnswerSeconds,
                    "STATE: -offline-report\nSTATE: +offline-report\nERROR: The printer stopped "
                    "answering (nothing within 15 seconds): the job was stopped\n"},
        FailureCase{"SilentFromTheStart", 0, SIZE_MAX, 1, kAnswerSeconds,
                    "STATE: +offline-report\nERROR: The printer stopped answering (nothing "
                    "within 15 seconds): the job was stopped\n"},
        FailureCase{"ClosedInTheYellowPanel", 2, 10000, 2, 0,
                    "STATE: -offline-report\nERROR: The connection to the printer was closed: "
                    "the job was stopped\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The status reader asks and reads on the same link as the senders.
TEST(MemoryLink, StatusIsQueriedAndReadOnTheThreadsLink)
{
    LogCapture log;
    MemoryLink link;
    link.answers.push_back(kelvo::printer::statusAnswer(0x4D000A01, 0x12345678, 0x45000001,
                                                        kelvo::printer::kNoWarning, 200));
    StatusHandler handler;
    StderrCapture err;
    {
        ScopedPrinterLink useLink(link);
        ASSERT_TRUE(handler.GetStatus());
    }
    EXPECT_EQ(spacedHex(link.written()), "1C 41 50 00 00 00 00 00");
    EXPECT_EQ(handler.MainStatus(), 0x4D000A01u);
    EXPECT_EQ(handler.SubStatus(), 0x12345678u);
    EXPECT_TRUE(handler.HasError());
    EXPECT_EQ(handler.RemainBuf(), 200);
    EXPECT_EQ(err.text(), "STATE: -offline-report\n");
    EXPECT_NE(log.text().find("Main status: 0x4d000a01, SubStatus: 0x12345678, Remain buf: 200"),
              std::string::npos);
}

// A front end that runs several jobs cancels one through its link.
TEST(MemoryLink, CancelledLinkEndsTheWaitForThePrinter)
{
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
