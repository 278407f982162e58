// The filter as a CUPS user meets it: a private scheduler with a queue per
// PPD, jobs sent with lp, the streams the capture backend received decoded.
// Copies, sides, the colour mode, the job's end state and its page count are
// the scheduler's business; these tests check what it makes of the filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "Listing.h"
#include "StreamDecoder.h"
#include "support/Documents.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"
#include "support/Spooler.h"

using namespace kelvo::test;
using kelvo::decode::Command;
using kelvo::decode::Op;

namespace {

// A captured stream and its commands, whose data points into the stream.
struct Captured {
    explicit Captured(std::string bytes) : stream(std::move(bytes))
    {
        auto view = std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
        kelvo::decode::Decoded d = kelvo::decode::decodeStream(view);
        EXPECT_TRUE(d.ok()) << kelvo::decode::formatError(*d.error);
        commands = std::move(d.commands);
    }
    Captured(const Captured&) = delete;

    std::string stream;
    std::vector<Command> commands;
};

size_t countOp(const std::vector<Command>& commands, Op op)
{
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(),
                                             [op](const Command& c) { return c.op == op; }));
}

// True when the named panel was sent with some ink in it.
bool panelHasInk(const std::vector<Command>& commands, const std::string& name)
{
    return std::any_of(commands.begin(), commands.end(), [&](const Command& c) {
        return c.op == Op::Panel && c.name == name &&
               std::any_of(c.data.begin(), c.data.end(), [](unsigned char b) { return b != 0; });
    });
}

class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(spooler.error(), ""); }

    // Adds the queue, prints and waits for the job's end.
    SpoolerJob printOn(const std::string& model, const std::string& file,
                       const std::vector<std::string>& options = {})
    {
        if (spooler.command({"lpstat", "-p", model}).find("printer " + model) ==
            std::string::npos) {
            EXPECT_TRUE(spooler.addQueue(model, model)) << spooler.schedulerLog();
        }
        const int id = spooler.print(model, file, options);
        EXPECT_GT(id, 0);
        SpoolerJob job = spooler.waitForJob(id);
        EXPECT_FALSE(job.timedOut) << spooler.schedulerLog();
        return job;
    }

    std::string raster(const std::vector<RasterPage>& pages)
    {
        const std::string path = work.file("job-" + std::to_string(++rasters) + ".ras");
        EXPECT_TRUE(writeRaster(path, pages));
        return path;
    }

    PrivateSpooler spooler;
    TempDir work;
    int rasters = 0;
};

} // namespace

TEST_F(SpoolerTest, CopiesAreCardsOfTheirOwn)
{
    const SpoolerJob job = printOn("k210c", samplePdf(), {"-n", "3"});
    EXPECT_TRUE(job.completed()) << job.stateMessage;
    const Captured captured(spooler.capturedStream(job.id));
    const auto& commands = captured.commands;
    EXPECT_EQ(countOp(commands, Op::FeedCard), 3u);
    EXPECT_EQ(countOp(commands, Op::OutCard), 3u);
    EXPECT_EQ(job.impressions, 3);
}

TEST_F(SpoolerTest, SidesTurnTheCardAndCountBothSides)
{
    const std::string pages = raster({solidPage(200, 30, 30), solidPage(30, 30, 200)});
    const SpoolerJob job = printOn("k210c", pages, {"-o", "sides=two-sided-long-edge"});
    EXPECT_TRUE(job.completed()) << job.stateMessage;
    const Captured captured(spooler.capturedStream(job.id));
    const auto& commands = captured.commands;
    EXPECT_EQ(countOp(commands, Op::FeedCard), 1u);
    EXPECT_EQ(countOp(commands, Op::ReverseCard), 1u);
    EXPECT_EQ(job.impressions, 2);
}

// What print dialogs send for black only prints what the vendor option prints.
TEST_F(SpoolerTest, MonochromeColourModePrintsAsTheMonochromeOption)
{
    const SpoolerJob dialog = printOn("k210c", samplePdf(), {"-o", "print-color-mode=monochrome"});
    const SpoolerJob vendor = printOn("k210c", samplePdf(), {"-o", "MonoPrint=On"});
    const SpoolerJob colour = printOn("k210c", samplePdf());
    ASSERT_TRUE(dialog.completed() && vendor.completed() && colour.completed());
    const std::string mono = spooler.capturedStream(dialog.id);
    EXPECT_EQ(mono, spooler.capturedStream(vendor.id));
    EXPECT_NE(mono, spooler.capturedStream(colour.id));
    EXPECT_FALSE(panelHasInk(Captured(mono).commands, "Yellow"));
}

TEST_F(SpoolerTest, VendorOptionReachesTheFilter)
{
    const SpoolerJob job = printOn("k210c", samplePdf(), {"-o", "Rbn=YMCK"});
    EXPECT_TRUE(job.completed()) << job.stateMessage;
    const Captured captured(spooler.capturedStream(job.id));
    const auto& commands = captured.commands;
    EXPECT_EQ(countOp(commands, Op::SetO), 0u);
    EXPECT_TRUE(panelHasInk(commands, "Black"));
}

TEST_F(SpoolerTest, PdfAndJpegEachPrintOneColourCard)
{
    for (const std::string& file : {samplePdf(), writeJpeg(work)}) {
        const SpoolerJob job = printOn("q452", file);
        EXPECT_TRUE(job.completed()) << file << ": " << job.stateMessage;
        const Captured captured(spooler.capturedStream(job.id));
        const auto& commands = captured.commands;
        EXPECT_EQ(countOp(commands, Op::FeedCard), 1u) << file;
        EXPECT_EQ(countOp(commands, Op::Transfer), 1u) << file;
        EXPECT_TRUE(panelHasInk(commands, "Cyan")) << file;
        EXPECT_EQ(job.impressions, 1) << file;
    }
}

// A card that was not printed is no completed job: the scheduler stops the
// job, shows the filter's reason and counts nothing.
TEST_F(SpoolerTest, CardNotPrintedEndsTheJobWithTheReason)
{
    RasterPage cut = solidPage(30, 200, 30);
    cut.truncateTo = 656 * 3 * 100;
    const SpoolerJob job = printOn("k210c", raster({cut}));
    EXPECT_EQ(job.state, 6) << "stopped; " << job.stateReasons;
    EXPECT_EQ(job.stateMessage, "Page 1 of the job is cut short: its card was not printed");
    EXPECT_EQ(job.impressions, 0);
    EXPECT_EQ(spooler.capturedStream(job.id), "");
    EXPECT_NE(
        spooler.command({"lpstat", "-l", "-o", "k210c"}).find("Page 1 of the job is cut short"),
        std::string::npos);
}

// The VU5820's defaults keep a rewritable window above a colour area.
TEST_F(SpoolerTest, DefaultVu5820JobPrintsColour)
{
    const SpoolerJob job = printOn("vu5820", samplePdf());
    EXPECT_TRUE(job.completed()) << job.stateMessage;
    const Captured captured(spooler.capturedStream(job.id));
    const auto& commands = captured.commands;
    for (const char* panel : {"Yellow", "Magenta", "Cyan"})
        EXPECT_TRUE(panelHasInk(commands, panel)) << panel;
    EXPECT_EQ(countOp(commands, Op::Panel) > 0 && panelHasInk(commands, "ErBitMap"), true);
}
