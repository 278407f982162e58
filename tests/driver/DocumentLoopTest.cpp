// The real filter as the spooler runs it: arguments, raster stream, PPD,
// cancellation, and what it leaves in its log.

#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

// Runs the filter program on small raster files and judges each job by its exit status, its
// stderr, its printer output and the text of its log. A test takes the default options, changes
// what it is about, runs the filter and then calls one of the two exit checks before it looks at
// log lines. Finding no page is not by itself a failure: a job cancelled before its first page
// exits cleanly, while one with bad arguments, input or PPD exits 1. Each test has its own
// directories, so jobs share a log only within one test.
class DocumentLoopTest : public ::testing::Test {
protected:
    // Without a raster path no input file is set, which suits tests that name the file as an
    // argument or pass a descriptor.
    FilterOptions options(const std::string& raster = "")
    {
        FilterOptions o;
        o.logDir = logDir.path();
        o.ppd = ppdPath("k210c");
        o.stdinFile = raster;
        return o;
    }
    // Writes to the same file name each time, so a second call in one test replaces the first
    // job's pages.
    std::string raster(std::vector<RasterPage> pages)
    {
        std::string path = work.file("job.ras");
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_TRUE(writeRaster(path, pages));
        return path;
    }
    // A job that printed, or was cancelled, exits 0 with no error for the spooler.
    void expectCleanExit(const FilterRun& run)
    {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 0);
        // Lines for the spooler are taken out of stderr by their prefix, and anything that remains
        // would be stray output.
        EXPECT_EQ(spoolerLines(run.err, "ERROR: "), "");
        EXPECT_EQ(withoutSpoolerLines(run.err), "");
    }
    // A job that could not print tells the spooler why and exits 1.
    void expectFailedExit(const FilterRun& run)
    {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, 1);
        // Exactly one line, so that the spooler gets a single reason and not a series of follow-up
        // errors.
        EXPECT_EQ(countOf(spoolerLines(run.err, "ERROR: "), "\n"), 1u) << run.err;
        EXPECT_EQ(withoutSpoolerLines(run.err), "");
    }
    TempDir logDir;
    TempDir work;
};

// The space after the number keeps page 1 from matching page 10. Capitals differ between the two
// banners: "Start Page" but "Finished page".
std::string startBanner(int page)
{
    return "******************************Start Page " + std::to_string(page) +
           " ******************************";
}

std::string finishBanner(int page)
{
    return "******************************Finished page " + std::to_string(page) +
           " ******************************";
}

} // namespace

TEST_F(DocumentLoopTest, ThreePagesAreStartedFinishedAndTheDocumentEnds)
{
    FilterRun run = runFilter(options(raster({whitePage(), whitePage(), whitePage()})));
    expectCleanExit(run);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(countOf(run.log, startBanner(page)), 1u) << page;
        EXPECT_EQ(countOf(run.log, finishBanner(page)), 1u) << page;
    }
    // Lines written per page appear three times, those written per document once.
    EXPECT_EQ(countOf(run.log, "StartPage method in."), 3u);
    EXPECT_EQ(countOf(run.log, "cupsWidth = 656"), 3u);
    EXPECT_EQ(countOf(run.log, "EndDoc out and finish job"), 1u);
    EXPECT_EQ(countOf(run.log, "No pages were found."), 0u);
    // The settings are read from the PPD once, at document start.
    EXPECT_EQ(countOf(run.log, "rbnType idx:4, rbnType:4"), 1u);
    EXPECT_NE(run.log.find("Printer idx:210, printer:210"), std::string::npos);
    // Also fails if the first line is missing, because npos is larger than any position. The count
    // above already covers the second line.
    EXPECT_LT(run.log.find("EndDoc method in."), run.log.find("EndDoc out and finish job"));
}

TEST_F(DocumentLoopTest, LogStartsWithTheWriterThreadLinesAndEveryLineEndsInCrLf)
{
    FilterRun run = runFilter(options(raster({whitePage()})));
    expectCleanExit(run);
    EXPECT_NE(run.log.find("log4z thread started!"), std::string::npos);
    // The logger adds the slash at the end of the path itself.
    EXPECT_NE(run.log.find("logger id=0 key=Main name=cp path=" + logDir.path() + "/ level=1"),
              std::string::npos);
    // Stops the test on a log that is too short, where size() - 2 would wrap around and substr
    // would throw.
    ASSERT_GE(run.log.size(), 2u);
    EXPECT_EQ(run.log.substr(run.log.size() - 2), "\r\n");
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(countOf(run.log, "\n"), countOf(run.log, "\r\n"));
}

TEST_F(DocumentLoopTest, EachJobEmptiesTheLogFirst)
{
    std::string ras = raster({whitePage()});
    // Only fills the log; its result does not matter. The second run uses the same directory, so a
    // log that was appended to would show two StartDoc lines.
    runFilter(options(ras));
    FilterRun second = runFilter(options(ras));
    EXPECT_EQ(countOf(second.log, "StartDoc method in."), 1u);
}

TEST_F(DocumentLoopTest, WrongArgumentCountsReadNothing)
{
    std::string ras = raster({whitePage()});
    // The program name comes on top of these. Five arguments, or six with a file, are accepted, so
    // four is one too few and seven one too many.
    for (auto args : {std::vector<std::string> {"1", "user", "title", "1"},
                      std::vector<std::string> {"1", "user", "title", "1", "", ras, "extra"}}) {
        // Valid pages wait on standard input, so only the argument count can keep them from being
        // started.
        FilterOptions o = options(ras);
        o.args = args;
        FilterRun run = runFilter(o);
        expectFailedExit(run);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.log.find("LOG_ERROR rastertokelvo job-id user title copies options [file]"),
                  std::string::npos);
        EXPECT_NE(run.log.find("LOG_ERROR No pages were found."), std::string::npos);
        EXPECT_EQ(countOf(run.log, "StartPage method in."), 0u);
    }
}

TEST_F(DocumentLoopTest, SeventhArgumentNamesTheRasterFile)
{
    FilterOptions o = options();
    // Six entries, and the file is the seventh argument once the program name is counted. The job
    // id 7 differs from the usual 1 so that the log line proves where it was taken from.
    o.args = {"7", "user", "title", "1", "", raster({whitePage(), whitePage()})};
    FilterRun run = runFilter(o);
    expectCleanExit(run);
    // Nothing was set as standard input, so both pages must have come from the named file.
    EXPECT_EQ(countOf(run.log, "StartPage method in."), 2u);
    EXPECT_NE(run.log.find("Job id is:7"), std::string::npos);
}

TEST_F(DocumentLoopTest, UnreadableRasterFileEndsTheDocument)
{
    FilterOptions o = options();
    // The file is never created, so opening it fails before any raster data can be read.
    o.args = {"1", "user", "title", "1", "", work.file("missing.ras")};
    FilterRun run = runFilter(o);
    expectFailedExit(run);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.log.find("LOG_ERROR ERROR: Unable to open raster file"), std::string::npos);
    EXPECT_NE(run.log.find("No pages were found."), std::string::npos);
}

TEST_F(DocumentLoopTest, GarbageOnStandardInputIsNoRasterStream)
{
    std::string path = work.file("garbage");
    // Can be opened and read, unlike a missing file, so the refusal has to come from the raster
    // library, which finds no sync word at the start.
    FILE* f = fopen(path.c_str(), "w");
    fputs("%!PS-Adobe-3.0 this is not a raster stream\n", f);
    fclose(f);
    FilterRun run = runFilter(options(path));
    expectFailedExit(run);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.log.find("cupsRasterOpen failed."), std::string::npos);
    EXPECT_NE(run.log.find("No pages were found."), std::string::npos);
}

TEST_F(DocumentLoopTest, PpdThatCannotBeOpenedStartsNoPage)
{
    for (std::string ppd : {work.file("missing.ppd"), std::string()}) {
        // The raster is valid and has two pages, so the PPD alone is what stops the job.
        FilterOptions o = options(raster({whitePage(), whitePage()}));
        o.ppd = ppd;
        FilterRun run = runFilter(o);
        expectFailedExit(run);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.log.find("LOG_ERROR The PPD file could not be opened."), std::string::npos);
        EXPECT_NE(run.log.find(" on line "), std::string::npos);
        // The PPD is needed before a page starts; without it the job ends instead of printing with
        // default settings.
        EXPECT_EQ(countOf(run.log, "StartPage method in."), 0u);
        EXPECT_NE(run.log.find("No pages were found."), std::string::npos);
    }
}

// The filter reads the stream unbuffered, so the position of a descriptor it
// shares with the test tells how far it read: the sync word and one header.
TEST_F(DocumentLoopTest, PpdThatCannotBeOpenedConsumesExactlyOneHeader)
{
    std::string ras = raster({whitePage(), whitePage()});
    // Close-on-exec keeps this descriptor from staying open in the filter under its own number.
    // The read position belongs to the open file, so it is shared with the filter's standard
    // input.
    int fd = open(ras.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FilterOptions o = options();
    o.stdinFd = fd;
    o.ppd = work.file("missing.ppd");
    FilterRun run = runFilter(o);
    expectFailedExit(run);
    // Seeking by 0 only asks for the position. The 4 bytes are the sync word; a higher value would
    // mean that pixel data or the second header had been read.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), off_t(4 + sizeof(cups_page_header2_t)));
    close(fd);
    EXPECT_EQ(countOf(run.log, "StartPage method in."), 0u);
}

TEST_F(DocumentLoopTest, SigtermBeforeTheFirstHeaderReadsNoPage)
{
    // The filter waits for the raster stream while SIGTERM arrives.
    FilterOptions o = options(raster({whitePage(), whitePage()}));
    o.sigtermAfterLogLine = "StartDoc method in.";
    // Holds the pages back until the signal is sent, so that the filter cannot start a page first.
    o.holdStdinUntilSigterm = true;
    FilterRun run = runFilter(o);
    // The log says that no pages were found, as in the failed jobs, but a cancelled job still
    // exits 0 and gives the spooler no error.
    expectCleanExit(run);
    EXPECT_EQ(countOf(run.log, "StartPage method in."), 0u);
    EXPECT_NE(run.log.find("EndDoc method in."), std::string::npos);
    EXPECT_NE(run.log.find("No pages were found."), std::string::npos);
}

TEST_F(DocumentLoopTest, SigtermDuringAPageEndsTheJobAfterIt)
{
    FilterOptions o = options(raster({whitePage(), whitePage(), whitePage()}));
    // The line is first written in page 1, so the signal arrives with that page under way and two
    // more still in the stream.
    o.sigtermAfterLogLine = "PageProc method in.";
    FilterRun run = runFilter(o);
    expectCleanExit(run);
    EXPECT_EQ(countOf(run.log, startBanner(1)), 1u);
    // The cancel takes effect between pages: page 2 is not started, but the document is still
    // closed properly.
    EXPECT_EQ(countOf(run.log, startBanner(2)), 0u);
    EXPECT_EQ(countOf(run.log, "EndDoc out and finish job"), 1u);
    // The started page counts, although the job was cut short.
    EXPECT_EQ(countOf(run.log, "No pages were found."), 0u);
}
