// The harness itself: a program run wired to the peer gets its standard
// input, environment and channels as cupsd would give them, and the peer
// records its output and scripts its exchanges.

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdio>
#include <fstream>

#include "peer/PeerHarness.h"
#include "support/FilterRunner.h"

using namespace kelvo::test;

TEST(CmdPeer, ProgramGetsStdinEnvironmentAndChannels)
{
    TempDir dir;
    const std::string input = dir.file("input");
    std::ofstream(input) << "from stdin|";
    PeerJob job;
    job.stdinFile = input;
    job.env["KELVO_PEER_PROBE"] = "env|";
    // fd 3 readable and fd 4 a socket, as a filter sees them.
    const PeerRun run = runProgramWithPeer(
        {"/bin/sh", "-c",
         "cat; printf \"$KELVO_PEER_PROBE\"; test -p /dev/fd/3 && test -S /dev/fd/4 && printf ok"},
        job);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.stream, "from stdin|env|ok");
    EXPECT_EQ(run.peerLog, "end stream=17\n");
    EXPECT_EQ(run.peerErr, "");
}

TEST(CmdPeer, TimeoutKillsTheProgram)
{
    PeerJob job;
    job.timeoutSeconds = 0.5;
    const PeerRun run = runProgramWithPeer({"/bin/sleep", "30"}, job);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitStatus, -9);
}

TEST(CmdPeer, ChildResultIsItsExitStatus)
{
    EXPECT_EQ(runChildWithPeer([] { return true; }, {}).exitStatus, 0);
    EXPECT_EQ(runChildWithPeer([] { return false; }, {}).exitStatus, 1);
}

// Script file lines come first, then --exchange lines, then the fallback;
// a status query gets the scripted statuses in turn, the last one repeating.
TEST(CmdPeer, ExchangesFollowTheScriptInOrder)
{
    TempDir dir;
    const std::string script = dir.file("script");
    std::ofstream(script) << "# first exchange\ndrain=3 answer=2\n\nanswer=silent delay=10\n";
    PeerJob job;
    job.peer.scriptFile = script;
    job.peer.exchanges = {"drain=none"};
    job.peer.fallback = "answer=auto";
    job.peer.statuses = {toHex(statusAnswer(kBusyMainStatus)), toHex(statusAnswer(7))};
    // Each exchange: a status query, a drain request and a read of the answer,
    // through the real libcups calls; the child reports what it read.
    const PeerRun run = runChildWithPeer(
        [] {
            const unsigned char query[8] = {0x1C, 'A', 'P', 0, 0, 0, 0, 0};
            for (int i = 0; i < 5; ++i) {
                fwrite(query, 1, sizeof query, stdout);
                fflush(stdout);
                char reply[16];
                int replyLength = sizeof reply;
                cupsSideChannelDoRequest(CUPS_SC_CMD_DRAIN_OUTPUT, reply, &replyLength,
                                         i == 2 ? 0.3 : 5.0);
                // libcups' read blocks once its wait has timed out: poll first.
                unsigned char answer[64] = {};
                pollfd back = {CUPS_BC_FD, POLLIN, 0};
                const ssize_t got =
                    poll(&back, 1, 300) == 1
                        ? cupsBackChannelRead(reinterpret_cast<char*>(answer), sizeof answer, 0.3)
                        : -1;
                std::fprintf(stderr, "%zd:%d ", got, answer[19]);
            }
            return true;
        },
        job);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "2:0 -1:0 -1:0 40:7 40:7 ");
    // clang-format off
    const std::vector<std::string> expected = {
        "#1 at=8 last=StatusQuery drain=3 answer=2",
        "#2 at=16 last=StatusQuery drain=ok delay=10 answer=none",
        "#3 at=24 last=StatusQuery drain=none answer=none",
        "#4 at=32 last=StatusQuery drain=ok answer=40",
        "#5 at=40 last=StatusQuery drain=ok answer=40",
    };
    // clang-format on
    EXPECT_EQ(run.exchanges(), expected) << run.peerErr;
}
