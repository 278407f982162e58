// The printer status: field decoding and the wait until the printer is ready,
// against a peer that answers the status query with scripted statuses.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "Status/StatusHandler.h"
#include "command/LinkRun.h"

using namespace kelvo::test;

namespace {

// Drives the status handler against a scripted peer, inside a child process that reports its
// findings on stderr for the parent to compare. The first tests cover the byte decoding and the
// receive buffer, the next ones single queries, and the rest the polling in Check, which sends
// queries until the printer is ready, a query fails or the job is cancelled. Cancelling goes
// through this flag: the handler class holds a pointer to it, and a test sets it directly or from
// a signal handler. A child changes only its own copy, so the flag is 0 again for the next test.
volatile sig_atomic_t g_cancel = 0;

// Does nothing but set the flag, since little else is allowed in a signal handler. Check notices
// it while polling.
void cancelJob(int) { g_cancel = 1; }

// Runs Check in the child with the job's cancel flag and reports how it went
// on stderr: "check=1 seconds=2.0".
bool checkAndReport()
{
    // Has to be set before Check runs, because Check learns of a cancelled job through this
    // pointer.
    StatusHandler::s_Cancel = &g_cancel;
    StatusHandler handler;
    // A steady clock, so that a change of the system time cannot distort the measured wait.
    const auto start = std::chrono::steady_clock::now();
    const bool ready = handler.Check();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "check=%d seconds=%.1f\n", ready, seconds);
    // True whatever Check returned, so the child's exit status says nothing about the result.
    // Tests have to read "check=" in the report.
    return true;
}

} // namespace

TEST(CmdStatus, ByteToUintReadsBigEndian)
{
    // The fifth byte shows that no more than four are used.
    const unsigned char bytes[] = {0x4D, 0x00, 0x0A, 0x01, 0xFF};
    struct {
        int n;
        uint32_t value;
    } const cases[] = {{4, 0x4D000A01}, {2, 0x4D00},     {1, 0x4D},
                       {0, 0},          {7, 0x4D000A01}, {-1, 0x4D000A01}};
    for (const auto& c : cases)
        EXPECT_EQ(ByteToUint(bytes, c.n), c.value) << c.n;
}

TEST(CmdStatus, ReceiveBufferIsZeroedAndIndexClamped)
{
    StatusHandler handler;
    EXPECT_EQ(handler.GetLen(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(handler.Data()[i], 0) << i;
    // An index below 0 lands on byte 0 and one above 39 on byte 39, so the write at 100 replaces
    // the 0x39 stored just before.
    handler[-5] = 0x11;
    handler[40] = 0x39;
    handler[100] = 0x3A;
    EXPECT_EQ(handler.Data()[0], 0x11);
    EXPECT_EQ(handler.Data()[39], 0x3A);
    EXPECT_EQ(static_cast<unsigned char*>(handler)[0], 0x11);
    // Bytes written into the buffer do not change the decoded fields, which are still 0 although
    // byte 0 is now 0x11.
    EXPECT_EQ(handler.MainStatus(), 0u);
    EXPECT_EQ(handler.RemainBuf(), 0);
}

TEST(CmdStatus, QueryDecodesTheFieldsAndLogsThem)
{
    const LoggedRun r = runLogged(
        [] {
            StatusHandler handler;
            const bool ok = handler.GetStatus();
            std::fprintf(stderr, "%d %08x %08x %08x %08x %d %d %d %d\n", ok, handler.MainStatus(),
                         handler.SubStatus(), handler.ErrorStatus(), handler.WarningStatus(),
                         handler.RemainBuf(), handler.HasError(), handler.HasWarning(),
                         handler.IsBufEnough());
            return ok;
        },
        peerJob({}, {statusAnswer(0x4D000A01, 0x12345678, 0x45000001, 0x57000000, 200)}));
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    // The last four numbers are the remaining buffer and the three yes/no answers. 0x45000001
    // counts as an error, 0x57000000 does not count as a warning, and 200 is enough buffer.
    EXPECT_EQ(withoutSpoolerLines(r.run.err), "1 4d000a01 12345678 45000001 57000000 200 1 0 1\n");
    EXPECT_NE(r.log.find("Main status: 0x4d000a01, SubStatus: 0x12345678, Remain buf: 200"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("Error status: 0x45000001, Warning: 0x57000000"), std::string::npos)
        << r.log;
}

// Part of a status is no status: the read fails and the last status keeps
// the earlier answer whole.
TEST(CmdStatus, ShortAnswerIsAFailedStatusRead)
{
    const LoggedRun r = runLogged(
        [] {
            StatusHandler handler;
            const bool first = handler.GetStatus();
            const bool second = handler.GetStatus();
            std::fprintf(stderr, "%d %d %08x %08x %d", first, second, handler.MainStatus(),
                         handler.SubStatus(), handler.RemainBuf());
            return first && !second;
        },
        peerJob({"answer=40", "answer=20"},
                {statusAnswer(0x4D000000, 0x11111111, kNoError, kNoWarning, 5),
                 statusAnswer(0x4D000200, 0x22222222, kNoError, kNoWarning, 6)}));
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_EQ(withoutSpoolerLines(r.run.err), "1 0 4d000000 11111111 5");
    EXPECT_NE(r.log.find("Status answer too short: 20 of 40 bytes"), std::string::npos) << r.log;
}

// An answer longer than the one read leaves bytes in the back channel; they
// are dropped before the next query, which then reads its own answer.
TEST(CmdStatus, StaleBytesAreDroppedBeforeTheNextQuery)
{
    const LoggedRun r = runLogged(
        [] {
            StatusHandler handler;
            const bool first = handler.GetStatus();
            const bool second = handler.GetStatus();
            std::fprintf(stderr, "%d %d %08x %08x %d", first, second, handler.MainStatus(),
                         handler.SubStatus(), handler.RemainBuf());
            return first && second;
        },
        peerJob({"answer=48", "answer=40"},
                {statusAnswer(0x4D000000, 0x11111111, kNoError, kNoWarning, 5),
                 statusAnswer(0x4D000200, 0x22222222, kNoError, kNoWarning, 6)}));
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_EQ(withoutSpoolerLines(r.run.err), "1 1 4d000200 22222222 6");
    // Exactly one such line: the first query finds nothing to drop.
    EXPECT_EQ(countOf(r.log, "Discarded 8 stale bytes from the back channel"), 1u) << r.log;
}

TEST(CmdStatus, CheckPollsWhileBusyOrBufferLow)
{
    // A remaining buffer of 2 is the lowest that these cases accept as ready; with 1 Check asks
    // again.
    const auto ready = statusAnswer(kReadyMainStatus, 0, kNoError, kNoWarning, 2);
    struct {
        const char* name;
        std::vector<std::string> script;
        std::vector<std::vector<unsigned char>> statuses;
        // Expected number of queries, and also of whole seconds, since each query costs about one
        // second, the successful one included.
        size_t queries;
    } const cases[] = {
        {"busy twice", {}, {statusAnswer(kBusyMainStatus), statusAnswer(0x4D000A01), ready}, 3},
        {"remaining buffer 1",
         {},
         {statusAnswer(kReadyMainStatus, 0, kNoError, kNoWarning, 1), ready},
         2},
        {"error does not stop",
         {},
         {statusAnswer(kReadyMainStatus, 0, 0x45000003, 0x57000001, 2)},
         1},
    };
    for (const auto& c : cases) {
        const LoggedRun r = runLogged(checkAndReport, peerJob(c.script, c.statuses));
        EXPECT_EQ(r.run.exitStatus, 0) << c.name << ": " << r.run.err;
        EXPECT_EQ(r.run.exchanges().size(), c.queries) << c.name << ": " << r.run.peerLog;
        const std::string report = withoutSpoolerLines(r.run.err);
        // "check=1 " is 8 characters long; the time after it varies and is checked separately.
        EXPECT_EQ(report.substr(0, 8), "check=1 ") << c.name << ": " << report;
        char seconds[32];
        // The dot ends the number, so three queries match 3.0 to 3.9 seconds but not 30.
        std::snprintf(seconds, sizeof seconds, "seconds=%zu.", c.queries);
        EXPECT_NE(report.find(seconds), std::string::npos) << c.name << ": " << report;
    }
}

TEST(CmdStatus, CheckFailsOnAShortAnswer)
{
    const auto ready = statusAnswer(kReadyMainStatus, 0, kNoError, kNoWarning, 2);
    // A second, complete status is on offer, but Check gives up at the first failed read and never
    // asks for it.
    const LoggedRun r = runLogged(checkAndReport, peerJob({"answer=20"}, {ready, ready}));
    EXPECT_EQ(r.run.exchanges().size(), 1u) << r.run.peerLog;
    EXPECT_EQ(withoutSpoolerLines(r.run.err).substr(0, 8), "check=0 ") << r.run.err;
}

TEST(CmdStatus, CheckEndsAtOnceWhenTheJobIsCancelled)
{
    const LoggedRun r = runLogged([] {
        // Set before Check starts, so the flag has to be looked at before the first query, not
        // only between two of them.
        g_cancel = 1;
        return checkAndReport();
    });
    // Check returns true for a cancelled job too, so its result alone does not mean that the
    // printer is ready.
    EXPECT_EQ(withoutSpoolerLines(r.run.err), "check=1 seconds=0.0\n");
    EXPECT_TRUE(r.run.exchanges().empty()) << r.run.peerLog;
    EXPECT_EQ(r.run.stream, "");
}

// SIGALRM stands in for the spooler's SIGTERM: its handler sets the flag
// while Check is polling a busy printer.
TEST(CmdStatus, CheckStopsPollingOnceCancelled)
{
    const LoggedRun r = runLogged(
        [] {
            // The handler must be in place before the alarm is set, because SIGALRM ends the
            // process by default.
            signal(SIGALRM, cancelJob);
            alarm(2);
            return checkAndReport();
        },
        peerJob({}, {statusAnswer(kBusyMainStatus)}));
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_EQ(withoutSpoolerLines(r.run.err).substr(0, 8), "check=1 ") << r.run.err;
    EXPECT_GE(r.run.exchanges().size(), 1u);
    // The alarm comes after 2 seconds and a query takes about one, so more than 3 would mean that
    // polling went on after the flag was set.
    EXPECT_LE(r.run.exchanges().size(), 3u) << r.run.peerLog;
}

TEST(CmdStatus, CheckFailsWhenAQueryFails)
{
    const LoggedRun r = runLogged(
        [] {
            // The back channel's writer is gone: fd 3 reads end of file.
            const int ended = open("/dev/null", O_RDONLY);
            // Replaces the back channel, so the read ends at once with no data instead of waiting
            // for a peer that stays silent.
            dup2(ended, CUPS_BC_FD);
            close(ended);
            return checkAndReport();
        },
        peerJob({"answer=silent"}));
    EXPECT_EQ(withoutSpoolerLines(r.run.err).substr(0, 8), "check=0 ") << r.run.err;
    EXPECT_NE(r.log.find("Receive data failed"), std::string::npos) << r.log;
}
