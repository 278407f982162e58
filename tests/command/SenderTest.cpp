// The senders: the bytes each one writes to standard output and the line it
// logs, the refusals, a send handed over in one piece, and a standard output
// that the backend has closed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "Command/CmdHandler.h"
#include "Command/PrinterLink.h"
#include "Listing.h"
#include "StreamDecoder.h"
#include "command/LinkRun.h"

using namespace kelvo::test;

namespace {

// Runs the printer senders in child processes and compares the bytes on standard output and the
// log text with fixed expectations. One table supplies the main test, which sends its entries in
// order within a single run, cuts the captured stream at each entry's length and then decodes the
// whole stream as a cross-check. The later tests look at the buffer between a sender and
// descriptor 1: refused input adds nothing to it, small commands wait in it, and a large send
// takes them along. Each child works on its own copy of that buffer, so bytes or a failure left in
// one do not reach the next.
const unsigned char kPanel[4] = {0xC1, 0xC2, 0xC3, 0xC4};
const unsigned char kRWImage[3] = {0xA1, 0xA2, 0xA3};
const unsigned char kRWErase[3] = {0xE1, 0xE2, 0xE3};
// Tail of the commands that end in eight zero bytes. For wFeedCard these are all that its length
// field, 08 00 00 00, counts.
const char* const kZero8 = " 00 00 00 00 00 00 00 00";

// One sender call with its three expected results. The entries are sent back to back, so an
// entry's place in the table also decides where its bytes lie in the stream.
struct SenderCase {
    const char* name;
    // Takes no arguments, so a sender that needs some is wrapped in a lambda, while one without
    // any, such as wReverseCard, is stored directly.
    std::function<bool()> send;
    std::string bytes;
    // Only has to occur somewhere in the log, so an entry may give just part of its line. The Cyan
    // entry stops at "colorData:0x" because a pointer value follows.
    const char* log;
    // The decoder's line for this command, without its line end, which the test adds when it joins
    // the lines.
    const char* listing;
};

// Builds the table on each call. A new sender needs its entry at the position where its bytes
// should appear, and its length follows from the hex text alone.
std::vector<SenderCase> senderCases()
{
    // A std::string, because two C string literals or pointers cannot be joined with +.
    const std::string z8 = kZero8;
    // Binary commands carry a length at byte 4, low byte first, that counts what follows the first
    // eight bytes. wSetYMC has 18 00 00 00, which is 24: sixteen bytes of fields and eight zeros.
    // Its width 656 is 0x0290 and goes out as 90 02. The RW text commands carry numbers as ASCII
    // digits instead, so contrast 10 becomes 31 30. A print speed of 21 is sent as 10.
    return {
        {"wFeedCard", [] { return wFeedCard(SEND_CARD_FEED); }, "1B 50 00 00 08 00 00 00" + z8,
         "Send feed card command, card type:0", "FeedCard type=0"},
        {"wSetYMC", [] { return wSetYMC(0, 0, 656, 1016, DPI_300_300); },
         "1B 43 00 00 18 00 00 00 00 00 00 00 90 02 F8 03 00 01 00 00 00 00 00 00" + z8,
         "Send set ymc command, x:0, y:0, width:656, height:1016, mode:1",
         "SetYMC x=0 y=0 w=656 h=1016 dpi=DPI_300_300"},
        {"wSetK", [] { return wSetK(1, 2, 640, 1012, DPI_300_300); },
         "1B 4D 00 00 18 00 00 00 01 00 02 00 80 02 F4 03 00 01 00 00 00 00 00 00" + z8,
         "Send set k command, x:1, y:2, width:640, height:1012, mode:1",
         "SetK x=1 y=2 w=640 h=1012 dpi=DPI_300_300"},
        {"wSetO", [] { return wSetO(0, 0, 656, 1016, DPI_300_600); },
         "1B 4B 00 00 18 00 00 00 00 00 00 00 90 02 F8 03 00 02 00 00 00 00 00 00" + z8,
         "Send set O command, x:0, y:0, width:656, height:1016, mode:2",
         "SetO x=0 y=0 w=656 h=1016 dpi=DPI_300_600"},
        {"wColor",
         [] {
             // The length field covers the data too: 24 bytes of name and fields plus the 4 panel
             // bytes give 28, which is 1C.
             return wColor("Cyan", 4, 1, 7, RBN_YMCKO, kPanel, sizeof kPanel, PRINT_TYPE_NORMAL,
                           PRINT_SIDE_NORMAL);
         },
         "1B 44 00 00 1C 00 00 00 43 79 61 6E 00 00 00 00 FF 04 00 01 00 04 00 07 00 00 00 00 00"
         " 00 00 00 C1 C2 C3 C4",
         "Send Cyan color command, width:4, height:1, top:7, rbnType:4,             colorData:0x",
         "Panel \"Cyan\" w=4 h=1 top=7 rbn=4 print=0 side=0 data=4"},
        {"wColorWithoutData",
         [] {
             // A size of 0 is accepted, not refused: the command goes out with length 18, which is
             // 24, and nothing after its fields.
             return wColor("Black", 0, 0, 0, RBN_K, kPanel, 0, PRINT_TYPE_NORMAL,
                           PRINT_SIDE_NORMAL);
         },
         "1B 44 00 00 18 00 00 00 42 6C 61 63 6B 00 00 00 FF 00 00 00 00 0A 00 00 00 00 00 00 00"
         " 00 00 00",
         ", sizeofData:0, printType:0, sideType:0",
         "Panel \"Black\" w=0 h=0 top=0 rbn=10 print=0 side=0 data=0"},
        {"wReverseCard", wReverseCard, "1B 52 00 00 08 00 00 00" + z8, "Send reverse card command",
         "ReverseCard"},
        {"wTransfer", wTransfer, "1B 54 00 00 08 00 00 00" + z8, "Send transfer card command",
         "Transfer"},
        {"wOutCard", wOutCard, "1B 45 00 00 08 00 00 00" + z8, "Send out card command", "OutCard"},
        {"wCardType", [] { return wCardType(CARD_TYPE_NORMAL, 1); },
         "1B 80 00 00 08 00 00 00 00 00 00 00 00 01 00 00",
         "Send card type command, type:0, mode:1", "CardType type=0 mode=1"},
        {"wRWEnter", wRWEnter, "1C 77 81 00 08 00 00 00 03 00 00 00 00 00 00 00",
         "Send RW enter command", "RWEnter"},
        {"wRWCardType", [] { return wRWCardType(RW_CARD_MBLUE); },
         "1B 50 72 77 3B 6D 62 6C 75 65 00 00 00 00 00 0D", "Send RW card type command",
         "RWCardType \"mblue\""},
        {"wRWCardInput", [] { return wRWCardInput(RW_INPUT_F); }, "1B 50 6D 69 3B 46 0D",
         "Send RW card input command", "RWCardInput \"F\""},
        {"wRWCardOutput", [] { return wRWCardOutput(RW_OUTPUT_A); }, "1B 50 6D 65 3B 61 0D",
         "Send RW card output command", "RWCardOutput \"a\""},
        {"wRWPrintTemperature", [] { return wRWPrintTemperature(9); },
         "1B 50 6C 3B 6B 3B 3D 3B 39 0D", "Send RW print temperature command",
         "RWPrintTemperature 9"},
        {"wRWContrast", [] { return wRWContrast(10); }, "1B 50 63 3B 6B 3B 3D 3B 31 30 0D",
         "Send RW Contrast command", "RWContrast 10"},
        {"wRWPrintSpeed", [] { return wRWPrintSpeed(21); }, "1B 50 73 3B 6B 3B 3D 3B 31 30 0D",
         "Send RW print speed command", "RWPrintSpeed 10"},
        {"wRWErasingTemperature", [] { return wRWErasingTemperature(5); },
         "1B 50 63 3B 65 3B 3D 3B 35 0D", "Send RW erasing temperature command",
         "RWErasingTemperature 5"},
        {"wRWSerialStart", wRWSerialStart, "1B 53 73 0D", "Send RW serial start command",
         "RWSerialStart"},
        {"wRWSetCardSurface", wRWSetCardSurface, "1B 53 72 0D", "Send RW set card surface command",
         "RWSetCardSurface"},
        {"wRWImageData", [] { return wRWImageData(kRWImage, sizeof kRWImage); },
         "1B 44 62 3B 6B 3B 32 3B 0D A1 A2 A3", "Send RW image data command", "RWImage data=3"},
        {"wRWEraseImageData", [] { return wRWEraseImageData(kRWErase, sizeof kRWErase); },
         "1B 44 62 3B 6F 3B 32 3B 0D E1 E2 E3", "Send RW erase image data command",
         "RWEraseImage data=3"},
        {"wRWCardOut", wRWCardOut, "1B 53 65 0D", "Send RW card out command", "RWCardOut"},
        {"wRWLeave", wRWLeave, "1C 77 81 00 08 00 00 00 02 00 00 00 00 00 00 00",
         "Send RW leave command", "RWLeave"},
    };
}

} // namespace

TEST(CmdSender, EverySenderWritesItsBytesAndLogsItsLine)
{
    const auto cases = senderCases();
    // All senders share one child, so their output forms one stream, and a sender that disturbed
    // its neighbour's bytes would show up in the comparison.
    const LoggedRun r = runLogged([&] {
        for (const SenderCase& c : cases) {
            if (!c.send()) {
                // Names the sender in the child's stderr, which the parent prints when the exit
                // status is not 0.
                std::fprintf(stderr, "%s returned false\n", c.name);
                return false;
            }
        }
        return true;
    });
    ASSERT_EQ(r.run.exitStatus, 0) << r.run.err;
    // Senders only write; none of them asks the printer for an answer.
    EXPECT_TRUE(r.run.exchanges().empty()) << r.run.peerLog;

    const auto stream = asBytes(r.run.stream);
    // Start of the current entry's bytes. wFeedCard takes 16 bytes and wSetYMC 32, so the third
    // entry begins at 48.
    size_t offset = 0;
    std::string listing;
    for (const SenderCase& c : cases) {
        const auto expected = hexBytes(c.bytes);
        // Must stop the test, not just record a failure: subspan past the end of the stream is
        // undefined behaviour.
        ASSERT_LE(offset + expected.size(), stream.size()) << c.name;
        // Compared as hex text so that a failure prints readable bytes instead of a container
        // dump.
        EXPECT_EQ(spacedHex(stream.subspan(offset, expected.size())), spacedHex(expected))
            << c.name;
        offset += expected.size();
        EXPECT_NE(r.log.find(c.log), std::string::npos) << c.name << " did not log: " << c.log;
        listing += std::string(c.listing) + "\n";
    }
    // Catches bytes left over after the last entry, which the comparisons in the loop cannot see.
    EXPECT_EQ(offset, stream.size());

    kelvo::decode::DecodeOptions options;
    // The header of an RW image command does not hold the data size, so the decoder has to be told
    // it. Both image entries send 3 bytes, and changing the size of either array means changing
    // this too.
    options.rwImageBytes = 3;
    const auto decoded = kelvo::decode::decodeStream(stream, options);
    ASSERT_TRUE(decoded.ok()) << kelvo::decode::formatError(*decoded.error);
    EXPECT_EQ(kelvo::decode::formatListing(decoded.commands), listing);
}

TEST(CmdSender, ColorLogLineHoldsEveryArgument)
{
    const LoggedRun r = runLogged([] {
        return wColor("Yellow", 656, 1016, 3, RBN_YMCKO, kPanel, sizeof kPanel, PRINT_TYPE_NORMAL,
                      PRINT_SIDE_NORMAL);
    });
    ASSERT_EQ(r.run.exitStatus, 0) << r.run.err;
    char expected[256];
    // The run of spaces before colorData belongs to the logged text and has to match exactly. The
    // pointer can be compared because the child is a copy of this process, so kPanel has the same
    // address in both.
    std::snprintf(expected, sizeof expected,
                  "Send Yellow color command, width:656, height:1016, top:3, rbnType:4,"
                  "             colorData:%p, sizeofData:4, printType:0, sideType:0",
                  static_cast<const void*>(kPanel));
    EXPECT_NE(r.log.find(expected), std::string::npos) << r.log;
}

TEST(CmdSender, RefusedCommandsWriteNothing)
{
    const LoggedRun r = runLogged([] {
        // The || chain goes on only while each call returns false, so one accepted command skips
        // the rest and makes the test fail. Refused are a null name, null data with size 4, card
        // type 6, a negative size and null data with size 5.
        const bool anySent =
            wColor(nullptr, 4, 1, 0, RBN_YMCKO, kPanel, 4, PRINT_TYPE_NORMAL, PRINT_SIDE_NORMAL) ||
            wColor("Yellow", 4, 1, 0, RBN_YMCKO, nullptr, 4, PRINT_TYPE_NORMAL,
                   PRINT_SIDE_NORMAL) ||
            wRWCardType(static_cast<rw_card_type_e>(6)) || wRWImageData(kRWImage, -1) ||
            sendData(nullptr, 5);
        // Null data is no error when there is nothing to send: size 0 succeeds and still writes
        // nothing.
        return !anySent && sendData(nullptr, 0);
    });
    EXPECT_EQ(r.run.exitStatus, 0) << r.run.err;
    EXPECT_EQ(r.run.stream, "");
    // Refused commands still log their line, with "(null)" in place of the missing name.
    EXPECT_NE(r.log.find("Send (null) color command"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Send RW card type command"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Send data failed, write: 5, written: 0)"), std::string::npos) << r.log;
}

// Each write is one packet on a SOCK_SEQPACKET socket, so the packet sizes
// are the sizes of the writes: a large send is not cut up, and the small
// commands kept back before it leave in the same write.
TEST(CmdSender, KeptCommandsLeaveWithTheLargeSendAfterThem)
{
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets), 0);
    const ChildResult child = forkAndWait(
        [&] {
            // The child needs only the writing end, which it puts in place of its standard output.
            close(sockets[0]);
            dup2(sockets[1], 1);
            std::vector<unsigned char> data(100000, 0x5A);
            // Must not cause a write. An empty packet would make recv return 0 in the parent,
            // which takes that for the end of the stream.
            const bool empty = sendData(data.data(), 0);
            const bool command = sendData(data.data(), 16);
            const bool full = sendData(data.data(), data.size());
            const bool last = sendData(data.data(), 16);
            // The last 16 bytes are still held back at this point, and only this flush sends them.
            return empty && command && full && last && CurrentPrinterLink().Flush() ? 0 : 1;
        },
        20);
    // The parent's copy of the writing end has to go, or recv would wait for more packets after
    // the child has ended.
    close(sockets[1]);
    ASSERT_EQ(child.exitStatus, 0);
    std::vector<ssize_t> sizes;
    // Larger than the biggest expected packet, since recv cuts off whatever part of a packet does
    // not fit.
    std::vector<unsigned char> packet(200000);
    ssize_t got;
    while ((got = recv(sockets[0], packet.data(), packet.size(), 0)) > 0)
        sizes.push_back(got);
    close(sockets[0]);
    // 16 kept bytes plus 100000 make the first packet; the flushed command is the second.
    EXPECT_EQ(sizes, (std::vector<ssize_t> {100016, 16}));
}

// The stream is flushed only before an answer is awaited: a command is kept
// back until then.
TEST(CmdSender, SentBytesStayBufferedUntilFlushed)
{
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const ChildResult child = forkAndWait(
        [&] {
            dup2(output[1], 1);
            // Starts at -1 so that a failed ioctl cannot pass for an empty pipe.
            int before = -1;
            int after = -1;
            const bool sent = wFeedCard(SEND_CARD_FEED);
            // FIONREAD counts the bytes waiting in the pipe without reading them: 0 before the
            // flush and the 16 bytes of one feed card command after it.
            ioctl(output[0], FIONREAD, &before);
            CurrentPrinterLink().Flush();
            ioctl(output[0], FIONREAD, &after);
            return sent && before == 0 && after == 16 ? 0 : 1;
        },
        20);
    close(output[0]);
    close(output[1]);
    EXPECT_EQ(child.exitStatus, 0);
}

// With the reader gone (SIGPIPE ignored, as in the filter) small commands are
// accepted into the buffer until it fills; the flush then fails and from
// then on every sender reports failure. Data larger than what is kept back
// fails at once.
TEST(CmdSender, ClosedStandardOutputMakesSendersFail)
{
    // One call more than 65536 bytes can hold: 4096 commands of 16 bytes fill them, so the 4097th
    // has to fail at the latest.
    constexpr int kMaxCalls = 65536 / 16 + 1;
    const ChildResult child = forkAndWait(
        [&] {
            // Without this the first write to the broken pipe would kill the child before a sender
            // could return false.
            signal(SIGPIPE, SIG_IGN);
            int output[2];
            if (pipe(output) != 0)
                return 2;
            // The pipe is made inside the child, so this closes its only reading end and later
            // writes fail with EPIPE.
            close(output[0]);
            dup2(output[1], 1);
            close(output[1]);
            int calls = 0;
            while (calls < kMaxCalls && wFeedCard(SEND_CARD_FEED))
                ++calls;
            // Every call was accepted, so the closed pipe went unnoticed. The different exit codes
            // tell which step went wrong.
            if (calls == kMaxCalls)
                return 3;
            // Other senders fail as well, in the binary and in the RW text form, so the failure
            // belongs to the link and not to one command.
            if (wOutCard() || wRWSerialStart())
                return 4;
            return 0;
        },
        20);
    EXPECT_EQ(child.exitStatus, 0);

    // A new child starts without the failure of the first, so this result comes from the large
    // send alone.
    const ChildResult large = forkAndWait(
        [&] {
            signal(SIGPIPE, SIG_IGN);
            int output[2];
            if (pipe(output) != 0)
                return 2;
            close(output[0]);
            dup2(output[1], 1);
            close(output[1]);
            std::vector<unsigned char> data(100000, 1);
            return wRWImageData(data.data(), static_cast<int>(data.size())) ? 1 : 0;
        },
        20);
    EXPECT_EQ(large.exitStatus, 0);
}
