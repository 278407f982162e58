// The bidirectional link: the wrappers and recvData/getStatus against a peer
// that serves the real CUPS side channel and back channel.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Command/CmdHandler.h"
#include "command/LinkRun.h"
#include "support/Slowdown.h"

using namespace kelvo::test;

namespace {

// Runs the command wrappers and the lower-level receive calls in a child process whose side
// channel and back channel are served by a scripted peer. A script sets how the peer replies to
// the drain request and what it answers, and the tests compare the child's exit status, stream and
// log with the peer's record of the exchanges. One exchange is a command sent, a drain request on
// the side channel, then a read on the back channel. Bodies that expect a failure return the
// negated result, so exit status 0 means that the expectation held in every test.
bool allWrappers(bool readAnswer)
{
    const unsigned char data[2] = {1, 2};
    // The chain stops at the first wrapper that fails, and the commands after it are then missing
    // from the stream. The position of readAnswer differs between wrappers: first in wrFeedCard,
    // last in wrSetYMC, in the middle of wrColor.
    return wrFeedCard(readAnswer, SEND_CARD_FEED) && wrCardType(CARD_TYPE_NORMAL, 0, readAnswer) &&
           wrSetYMC(0, 0, 656, 1016, DPI_300_300, readAnswer) &&
           wrSetK(0, 0, 656, 1016, DPI_300_300, readAnswer) &&
           wrSetO(0, 0, 656, 1016, DPI_300_300, readAnswer) &&
           wrColor("Yellow", 2, 1, 0, RBN_YMCKO, data, sizeof data, readAnswer, PRINT_TYPE_NORMAL,
                   PRINT_SIDE_NORMAL) &&
           wrReverseCard(readAnswer) && wrTransfer(readAnswer) && wrOutCard(readAnswer) &&
           wrRWEnter(readAnswer) && wrRWLeave(readAnswer);
}

// Same order as the calls in allWrappers, since the exchanges are compared with it by index. A
// wrapper added there needs its entry here.
const char* const kWrapperCommands[] = {"FeedCard", "CardType", "SetYMC",      "SetK",
                                        "SetO",     "Panel",    "ReverseCard", "Transfer",
                                        "OutCard",  "RWEnter",  "RWLeave"};

// Runs recvData in the child and reports the answer's length on stderr.
bool receiveAndReport()
{
    unsigned char buffer[64] = {};
    // Goes in as the number of bytes wanted and comes back as the number received, so a 3-byte
    // answer is reported as length=3.
    unsigned long length = 8;
    // wFeedCard only sends, which leaves the answer for recvData to fetch.
    const bool ok = wFeedCard(SEND_CARD_FEED) && recvData(buffer, length);
    std::fprintf(stderr, "length=%lu\n", length);
    return ok;
}

// The back channel's writer is gone: fd 3 reads end of file.
void endBackChannel()
{
    const int ended = open("/dev/null", O_RDONLY);
    // dup2 replaces the back channel's descriptor in this process, so code that reads CUPS_BC_FD
    // sees the end of file without knowing about the switch.
    dup2(ended, CUPS_BC_FD);
    close(ended);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock is not moved by changes to the system time, which could otherwise upset the
    // timing limits.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(CmdLink, WrappersWithoutReadAnswerNeverTouchTheChannels)
{
    const LoggedRun r = runLogged([] { return allWrappers(false); });
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_TRUE(r.run.exchanges().empty()) << r.run.peerLog;
    // FeedCard and CardType take 16 bytes each, the three Set commands and the panel head 32 each,
    // the panel data 2, and the last five commands 16 each: 242 in all.
    EXPECT_EQ(r.run.stream.size(), 16u * 2 + 32 * 4 + 2 + 16 * 5);
}

TEST(CmdLink, EveryWrapperWaitsForTheAnswerToItsCommand)
{
    const LoggedRun r = runLogged([] { return allWrappers(true); });
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    const auto exchanges = r.run.exchanges();
    ASSERT_EQ(exchanges.size(), std::size(kWrapperCommands)) << r.run.peerLog;
    for (size_t i = 0; i < exchanges.size(); ++i) {
        // The peer notes the last command it had received when the drain came. A wrapper that
        // asked before its own command had left would show the previous name here.
        const std::string expected =
            std::string("last=") + kWrapperCommands[i] + " drain=ok answer=8";
        EXPECT_NE(exchanges[i].find(expected), std::string::npos) << exchanges[i];
    }
}

TEST(CmdLink, WrapperWhoseSenderFailedReadsNoAnswer)
{
    const unsigned char data[2] = {1, 2};
    const LoggedRun r = runLogged([&] {
        // A null name and null data are each refused, and the wrapper must then return without
        // waiting for an answer that would not come.
        return !wrColor(nullptr, 2, 1, 0, RBN_YMCKO, data, 2, true, PRINT_TYPE_NORMAL,
                        PRINT_SIDE_NORMAL) &&
               !wrColor("Cyan", 2, 1, 0, RBN_YMCKO, nullptr, 2, true, PRINT_TYPE_NORMAL,
                        PRINT_SIDE_NORMAL);
    });
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_TRUE(r.run.exchanges().empty()) << r.run.peerLog;
    // The empty stream shows that the panel head was held back as well, so no head went out
    // announcing data that does not follow.
    EXPECT_EQ(r.run.stream, "");
}

TEST(CmdLink, ShortAndLateAnswersWithinTheLimitSucceed)
{
    struct {
        // An answer shorter than the 8 bytes asked for counts as success, and the length tells the
        // caller how much arrived.
        const char* script;
        const char* length;
    } const cases[] = {
        {"answer=3", "length=3"},
        {"drain=ok delay=700", "length=8"},
        {"answer=1 delay=200", "length=1"},
    };
    for (const auto& c : cases) {
        const LoggedRun r = runLogged(receiveAndReport, peerJob({c.script}));
        EXPECT_EQ(r.run.exitStatus, 0) << c.script << ": " << r.run.err << r.log;
        EXPECT_NE(r.run.err.find(c.length), std::string::npos) << c.script << ": " << r.run.err;
    }
    const LoggedRun wrapped = runLogged([] { return wrOutCard(true); }, peerJob({"answer=3"}));
    EXPECT_EQ(wrapped.run.exitStatus, 0) << wrapped.run.err;
}

TEST(CmdLink, FailedDrainWaitsForTheBackChannelAndReadsTheAnswer)
{
    // A failed drain is not the end of the exchange: the link logs the result, waits until the
    // back channel has data and then reads as usual.
    const LoggedRun r = runLogged(receiveAndReport, peerJob({"drain=2"}));
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err << r.log;
    EXPECT_NE(r.run.err.find("length=8"), std::string::npos) << r.run.err;
    EXPECT_NE(r.log.find("cupsSideChannelDoRequest result: 2"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("data is available, code is 1!"), std::string::npos) << r.log;
}

// A back channel at its end makes the read fail at once; a closed one makes
// the wait that follows a failed drain fail.
TEST(CmdLink, MissingBackChannelFailsTheExchange)
{
    const LoggedRun read = runLogged(
        [] {
            endBackChannel();
            // The drain succeeds here, so the failure comes from the read itself, which meets the
            // end of file.
            return !wrFeedCard(true, SEND_CARD_FEED);
        },
        peerJob({"answer=silent"}));
    EXPECT_EQ(read.run.exitStatus, 0) << read.run.err;
    EXPECT_NE(read.log.find("Receive data failed (cupsBackChannelRead failed)"), std::string::npos)
        << read.log;

    const LoggedRun wait = runLogged(
        [] {
            // Closing the descriptor is not enough to reach the wait; the script also has to fail
            // the drain, because the wait follows only a failed drain.
            close(CUPS_BC_FD);
            return !wrFeedCard(true, SEND_CARD_FEED);
        },
        peerJob({"drain=5 answer=silent"}));
    EXPECT_EQ(wait.run.exitStatus, 0) << wait.run.err;
    EXPECT_NE(wait.log.find("cupsSideChannelDoRequest result: 5"), std::string::npos) << wait.log;
    EXPECT_NE(wait.log.find("Fail to select!"), std::string::npos) << wait.log;
}

TEST(CmdLink, RecvDataRefusesANullBuffer)
{
    const LoggedRun r = runLogged([] {
        unsigned long length = 8;
        // The length stays at 8 and the peer sees no exchange, so the refusal comes before
        // anything is requested.
        return !recvData(nullptr, length) && length == 8;
    });
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_TRUE(r.run.exchanges().empty()) << r.run.peerLog;
}

TEST(CmdLink, GetStatusSendsTheQueryAndReadsFortyBytes)
{
    const auto status = statusAnswer(0x4D000A01, 0x01020304, 0x45000007, kNoWarning, 9);
    const LoggedRun r = runLogged(
        [&] {
            unsigned char buffer[40] = {};
            unsigned long length = sizeof buffer;
            // The length has to be checked along with the bytes: a short answer can succeed too
            // and would leave the rest of the buffer zero.
            return getStatus(buffer, length) && length == 40 &&
                   std::memcmp(buffer, status.data(), 40) == 0;
        },
        peerJob({}, {status}));
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_EQ(spacedHex(asBytes(r.run.stream)), "1C 41 50 00 00 00 00 00");
    ASSERT_EQ(r.run.exchanges().size(), 1u);
    EXPECT_NE(r.run.exchanges()[0].find("last=StatusQuery drain=ok answer=40"), std::string::npos);
    EXPECT_NE(r.log.find("Get status"), std::string::npos) << r.log;
}

// The one slow test: a printer that never answers holds the filter for the
// whole 15 seconds, and no longer.
TEST(CmdLink, SilentPrinterTimesOutAfterFifteenSeconds)
{
    // Measured around the whole run, so starting and ending the child and its peer counts towards
    // the time.
    const auto start = std::chrono::steady_clock::now();
    const LoggedRun r =
        runLogged([] { return !wrFeedCard(true, SEND_CARD_FEED); }, peerJob({"answer=silent"}));
    const double seconds = secondsSince(start);
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    // The harness limit is at most 40 seconds, so this shows that the child ended by itself and
    // was not stopped.
    EXPECT_FALSE(r.run.timedOut);
    // The lower bound tells a real wait from a read that fails at once, which logs the same
    // message. The upper bound grows with kSlowdown to leave room for slower runs.
    EXPECT_GE(seconds, 14.5);
    EXPECT_LT(seconds, 15.0 + 5.0 * kSlowdown);
    EXPECT_NE(r.log.find("Receive data failed (cupsBackChannelRead failed)"), std::string::npos)
        << r.log;
    ASSERT_EQ(r.run.exchanges().size(), 1u);
    EXPECT_NE(r.run.exchanges()[0].find("drain=ok answer=none"), std::string::npos);
}
