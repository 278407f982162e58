// A front end that is not the CUPS filter receives the spooler messages of
// the job running on its thread through a sink of its own.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Job/SpoolerMessage.h"

namespace {

// Records each sink call as one line of text, so that a test can compare order, count and wording
// at once. The tests install a sink for the current thread with ScopedSpoolerSink, call the
// spooler functions, then read the lines and the failed flag. One test covers formatting, repeats
// and failure on a single thread; the other checks that two threads share none of this.
class RecordingSink : public SpoolerSink {
public:
    void Error(const std::string& text) override { lines.push_back("error " + text); }
    void Warning(const std::string& text) override { lines.push_back("warning " + text); }
    void Info(const std::string& text) override { lines.push_back("info " + text); }
    void SetState(const std::string& reason) override { lines.push_back("+" + reason); }
    void ClearState(const std::string& reason) override { lines.push_back("-" + reason); }
    void Page(int page, int copies) override
    {
        lines.push_back("page " + std::to_string(page) + " " + std::to_string(copies));
    }

    std::vector<std::string> lines;
};

TEST(SpoolerSink, TheThreadsSinkGetsEveryMessageOnceFormatted)
{
    // Declared outside the block so that it outlives the installed scope and can be read
    // afterwards.
    RecordingSink sink;
    {
        ScopedSpoolerSink installed(sink);
        spoolerInfo("Printing card %d", 1);
        spoolerWarning("missing %s", "cms.icc");
        // The repeat adds no second line to the expected list.
        spoolerWarning("missing %s", "cms.icc");
        spoolerSetState("kelvo-printer-busy");
        spoolerClearState("kelvo-printer-busy");
        spoolerPage(2, 1);
        EXPECT_FALSE(spoolerJobFailed());
        // The error is what marks the job as failed; its line break arrives as a space.
        spoolerError("Page %d was not printed:\nline break", 3);
        EXPECT_TRUE(spoolerJobFailed());
    }
    const std::vector<std::string> expected = {"info Printing card 1",
                                               "warning missing cms.icc",
                                               "+kelvo-printer-busy",
                                               "-kelvo-printer-busy",
                                               "page 2 1",
                                               "error Page 3 was not printed: line break"};
    EXPECT_EQ(sink.lines, expected);
    EXPECT_TRUE(sink.failed);
}

TEST(SpoolerSink, JobsOnOtherThreadsKeepTheirOwnState)
{
    RecordingSink first;
    RecordingSink second;
    ScopedSpoolerSink installed(first);
    spoolerError("first job failed");
    std::thread other([&second] {
        ScopedSpoolerSink mine(second);
        spoolerWarning("same text");
        EXPECT_FALSE(spoolerJobFailed());
    });
    // The join must come before second is read, as nothing locks its lines.
    other.join();
    // This is reported although the other thread already sent the same text: repeats are not
    // matched across jobs.
    spoolerWarning("same text");
    EXPECT_EQ(first.lines,
              (std::vector<std::string> {"error first job failed", "warning same text"}));
    EXPECT_EQ(second.lines, std::vector<std::string> {"warning same text"});
    EXPECT_FALSE(second.failed);
}

} // namespace
