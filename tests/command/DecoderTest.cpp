// The stream decoder: every builder's output decodes back to its fields,
// truncated and malformed streams are refused with the right offset, and the
// kelvo-decode tool lists a stream file.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "Command/vrol.h"
#include "Listing.h"
#include "StreamDecoder.h"
#include "command/TestBytes.h"
#include "support/ChildProcess.h"
#include "support/FilterRunner.h"

using namespace kelvo::decode;
using kelvo::test::hexBytes;

namespace {

// Builds one stream out of a table of builder calls, decodes it and compares the listing with the
// text stored beside each call. buildStream concatenates the pieces and records where each starts,
// and the tests use those offsets to predict where decoding succeeds or stops, both in process and
// through the command-line tool. Handwritten hex covers what the builders do not produce here:
// malformed commands and rewritable-card images. The table's order matters, because several tests
// pick commands by index and expect fixed offsets: the pieces start at 0, 16, 32 and 64, the last
// being the Yellow panel.
struct Piece {
    std::function<Cmd()> build;
    size_t dataSize; // bytes of panel data after the command
    const char* line;
};

// The fill bytes count up from 1, so the last panel byte equals this size. Above 255 the unsigned
// char would wrap and that check would fail; the expected listing line also spells out 24.
const size_t kPanelData = 24;

// clang-format off
const Piece kPieces[] = {
    {[] { return vrolMakeFeedCard(SEND_CARD_FEED); }, 0, "FeedCard type=0"},
    {[] { return vrolMakeCardType(CARD_TYPE_NORMAL, 0); }, 0, "CardType type=0 mode=0"},
    {[] { return vrolMakeSetYMC(0, 0, 656, 1016, DPI_300_300); }, 0,
     "SetYMC x=0 y=0 w=656 h=1016 dpi=DPI_300_300"},
    {[] {
         // The builder makes only the 32-byte head, which announces the data length. That length
         // has to equal the piece's dataSize, since buildStream appends the bytes itself;
         // otherwise the decoder would look for the next command in the wrong place.
         return vrolMakeSendYMCHead("Yellow", 656, 1016, kPanelData, 0, RBN_YMCKO,
                                    PRINT_TYPE_NORMAL, PRINT_SIDE_NORMAL);
     },
     kPanelData, "Panel \"Yellow\" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=24"},
    {[] { return vrolMakeSetK(1, 2, 640, 1012, DPI_600_600); }, 0,
     "SetK x=1 y=2 w=640 h=1012 dpi=DPI_600_600"},
    {[] {
         // The length argument comes before the top line, so 0, 12 means no data and top=12. The
         // next command follows directly after the head.
         return vrolMakeSendYMCHead("OverCort", 6, 4, 0, 12, RBN_K, PRINT_TYPE_NORMAL,
                                    static_cast<print_side_type_e>(1));
     },
     0, "Panel \"OverCort\" w=6 h=4 top=12 rbn=10 print=0 side=1 data=0"},
    {[] { return vrolMakeSetO(0, 0, 656, 1016, static_cast<dpi_mode_e>(9)); }, 0,
     "SetO x=0 y=0 w=656 h=1016 dpi=9"},
    {[] { return vrolMakeReverseCard(); }, 0, "ReverseCard"},
    {[] { return vrolMakeTransfer(); }, 0, "Transfer"},
    {[] { return vrolMakeOutCard(); }, 0, "OutCard"},
    {[] { return vrolMakeCardType(CARD_TYPE_NORMAL, 1); }, 0, "CardType type=0 mode=1"},
    {[] { return vrolMakeRWCardType(RW_CARD_MBLACK); }, 0, "RWCardType \"mblack\""},
    {[] { return vrolMakeRWCardType(RW_CARD_CUSTOM3); }, 0, "RWCardType \"custom3\""},
    {[] { return vrolMakeRWCardInput(RW_INPUT_B); }, 0, "RWCardInput \"B\""},
    {[] { return vrolMakeRWCardOutput(RW_OUTPUT_M); }, 0, "RWCardOutput \"m\""},
    {[] { return vrolMakeRWCardOutput(static_cast<rw_card_output_e>(5)); }, 0,
     "RWCardOutput \"\""},
    {[] { return vrolMakePrintTemperature(10); }, 0, "RWPrintTemperature 10"},
    {[] { return vrolMakeContrast(255); }, 0, "RWContrast 10"},
    {[] { return vrolMakePrintSpeed(3); }, 0, "RWPrintSpeed 3"},
    {[] { return vrolMakeErasingTemperature(20); }, 0, "RWErasingTemperature 20"},
};
// clang-format on

struct Built {
    std::vector<unsigned char> stream;
    // Holds one entry more than there are pieces, so offsets[i + 1] is the end of piece i, even
    // for the last one.
    std::vector<size_t> offsets; // command starts, then the stream end
    std::string listing;
};

Built buildStream()
{
    Built built;
    unsigned char fill = 1;
    for (const Piece& piece : kPieces) {
        built.offsets.push_back(built.stream.size());
        const Cmd cmd = piece.build();
        built.stream.insert(built.stream.end(), cmd.Data(), cmd.Data() + cmd.GetLen());
        // Only pieces with a dataSize get bytes here, and fill carries on between pieces instead
        // of restarting.
        for (size_t i = 0; i < piece.dataSize; ++i)
            built.stream.push_back(fill++);
        built.listing += std::string(piece.line) + "\n";
    }
    built.offsets.push_back(built.stream.size());
    return built;
}

} // namespace

TEST(CmdDecoder, EveryBuilderRoundTrips)
{
    // The listing shows what the stream holds, not what the builder was given: a contrast of 255
    // is expected back as 10, and a dpi value without a name is printed as the number 9.
    const Built built = buildStream();
    const Decoded decoded = decodeStream(built.stream);
    ASSERT_TRUE(decoded.ok()) << formatError(*decoded.error);
    EXPECT_EQ(formatListing(decoded.commands), built.listing);
    ASSERT_EQ(decoded.commands.size(), std::size(kPieces));
    for (size_t i = 0; i < decoded.commands.size(); ++i)
        EXPECT_EQ(decoded.commands[i].offset, built.offsets[i]) << i;

    const Command& yellow = decoded.commands[3];
    ASSERT_EQ(yellow.data.size(), kPanelData);
    // Comparing addresses shows that data is a view into the input and not a copy, so the stream
    // has to outlive the decoded commands. The 32 skips the panel's head.
    EXPECT_EQ(yellow.data.data(), built.stream.data() + built.offsets[3] + 32);
    EXPECT_EQ(yellow.data[0], 1);
    EXPECT_EQ(yellow.data[kPanelData - 1], kPanelData);
}

// Every cut of the stream either falls between commands, and the commands
// before it decode, or inside one, and decoding stops at that command's offset.
TEST(CmdDecoder, EveryTruncationIsRefusedAtTheCutCommand)
{
    const Built built = buildStream();
    // Starts at 1 and stops before the full size, so each cut keeps at least one byte and loses at
    // least one.
    for (size_t cut = 1; cut < built.stream.size(); ++cut) {
        const Decoded decoded =
            decodeStream(std::span<const unsigned char>(built.stream.data(), cut));
        size_t whole = 0;
        // Counts the commands that fit completely before the cut. For cut 40, the ends 16 and 32
        // fit and 64 does not, so whole is 2 and the error belongs at offset 32. The loop ends
        // inside the vector because its last entry, the stream size, is greater than cut.
        while (built.offsets[whole + 1] <= cut)
            ++whole;
        ASSERT_EQ(decoded.commands.size(), whole) << "cut at " << cut;
        // A cut exactly on a boundary leaves a shorter but valid stream, for example 16 bytes
        // holding just the FeedCard.
        if (built.offsets[whole] == cut) {
            EXPECT_TRUE(decoded.ok()) << "cut at " << cut;
            continue;
        }
        ASSERT_FALSE(decoded.ok()) << "cut at " << cut;
        EXPECT_EQ(decoded.error->offset, built.offsets[whole]) << "cut at " << cut;
        EXPECT_NE(decoded.error->message.find("truncated"), std::string::npos)
            << "cut at " << cut << ": " << decoded.error->message;
    }
}

TEST(CmdDecoder, MalformedStreamsAreRefusedWithOffsetAndReason)
{
    // A valid 16-byte command. Put before a bad one, it shows that the error offset counts from
    // the start of the stream, hence 16, while byte numbers inside a message count from the start
    // of the command.
    const std::string feed = "1B 50 00 00 08 00 00 00 00 00 00 00 00 00 00 00 ";
    struct {
        std::string hex;
        size_t offset;
        const char* reason;
    } const cases[] = {
        {"41 42", 0, "unexpected byte 0x41"},
        {feed + "1B 50 00 00 09 00 00 00 00 00 00 00 00 00 00 00", 16,
         "length field 9, expected 8"},
        {feed + "1B 99 00 00 08 00 00 00", 16, "unknown command ESC 0x99"},
        {"1B 45 00 00 08 00 00 00 00 05 00 00 00 00 00 00", 0, "OutCard: byte 9 should be 0"},
        {"1B 44 00 00 18 00 00 00 43 79 61 6E 00 00 00 00 00 64 00 C8 00 00 00 2C 01 00 00 00 00 00"
         " 00 00",
         0, "byte 16 should be 0xFF"},
        {"1B 44 00 00 10 00 00 00", 0, "length field 16 is below 24"},
        {"1B 50 6C 3B 6B 3B 3D 3B 31 32 33 0D", 0, "expected CR at byte 10"},
        {"1B 50 73 3B 6B 3B 3D 3B 0D", 0, "value is not a decimal number"},
        {"1B 50 72 77 3B 6D 62 6C 61 63 6B 00 00 00 00 00", 0, "expected CR at byte 15"},
        {"1C 77 81 00 08 00 00 00 05 00 00 00 00 00 00 00", 0, "unknown mode 0x05"},
        {"1C 41 51 00 00 00 00 00", 0, "unknown FS command"},
        {feed + "1C 41 50", 16, "truncated FS command"},
    };
    for (const auto& c : cases) {
        const auto bytes = hexBytes(c.hex);
        const Decoded decoded = decodeStream(bytes);
        ASSERT_FALSE(decoded.ok()) << c.hex;
        EXPECT_EQ(decoded.error->offset, c.offset) << c.hex;
        // The reason is matched as a part of the message, so wording around it may change without
        // breaking the case.
        EXPECT_NE(decoded.error->message.find(c.reason), std::string::npos)
            << c.hex << ": " << decoded.error->message;
    }
}

TEST(CmdDecoder, FixedCommandsAndRewritableImages)
{
    const auto bytes = hexBytes("1C 77 81 00 08 00 00 00 03 00 00 00 00 00 00 00"
                                "1B 53 73 0D 1B 53 72 0D"
                                "1B 44 62 3B 6B 3B 32 3B 0D AA BB CC"
                                "1B 44 62 3B 6F 3B 32 3B 0D DD EE FF"
                                "1B 53 65 0D"
                                "1C 77 81 00 08 00 00 00 02 00 00 00 00 00 00 00"
                                "1C 41 50 00 00 00 00 00");
    DecodeOptions options;
    // The image commands carry no length of their own here, so the decoder has to be told how many
    // bytes follow each 9-byte head. Three matches the AA BB CC and DD EE FF below their heads.
    options.rwImageBytes = 3;
    const Decoded decoded = decodeStream(bytes, options);
    ASSERT_TRUE(decoded.ok()) << formatError(*decoded.error);
    EXPECT_EQ(formatListing(decoded.commands),
              "RWEnter\nRWSerialStart\nRWSetCardSurface\nRWImage data=3\nRWEraseImage data=3\n"
              "RWCardOut\nRWLeave\nStatusQuery\n");
    EXPECT_EQ(decoded.commands[4].data[0], 0xDD);

    // With the default image size the same stream is cut short in the first image.
    const Decoded full = decodeStream(bytes);
    ASSERT_FALSE(full.ok());
    // The first image starts after 16 + 4 + 4 bytes. Of the 76 bytes in the stream 52 remain
    // there, while the 9-byte head and the default 82296 image bytes need 82305.
    EXPECT_EQ(full.error->offset, 24u);
    EXPECT_EQ(full.error->message, "truncated RWImage: needs 82305 bytes, 52 left");
}

TEST(CmdDecoder, ListingOptionsAddOffsetsAndDigests)
{
    const Built built = buildStream();
    const Decoded decoded = decodeStream(built.stream);
    ListingOptions options;
    options.offsets = true;
    options.digest = true;
    // The offset is right-aligned in ten columns and followed by two spaces. A digest is requested
    // too, but CardType carries no data and so gets none.
    EXPECT_EQ(formatCommand(decoded.commands[1], options), "        16  CardType type=0 mode=0");
    const std::string panel = formatCommand(decoded.commands[3], options);
    EXPECT_EQ(panel.substr(0, 20), "        64  Panel \"Y");
    EXPECT_NE(panel.find(" data=24 fnv="), std::string::npos) << panel;
}

namespace {

kelvo::test::ProgramRun runDecodeTool(std::vector<std::string> args)
{
    args.insert(args.begin(), KELVO_DECODE_PATH);
    // Standard error is kept apart from the output, so the listing and the error message can each
    // be compared exactly.
    return kelvo::test::runProgram(args, {.env = {}, .errApart = true, .timeoutSeconds = 30});
}

} // namespace

TEST(CmdDecoderTool, ListsAStreamFileAndReportsTruncation)
{
    kelvo::test::TempDir dir;
    const Built built = buildStream();
    const std::string whole = dir.file("whole.bin");
    const std::string cut = dir.file("cut.bin");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(whole, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.stream.data()), built.stream.size());
    // Cuts 40 bytes into the Yellow panel, past its 32-byte head and 8 bytes into its data. The
    // panel needs 32 + 24 = 56 bytes, which gives the numbers in the expected message.
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.stream.data()), built.offsets[3] + 40);

    const kelvo::test::ProgramRun ok = runDecodeTool({whole});
    EXPECT_EQ(ok.exitStatus, 0) << ok.err;
    EXPECT_EQ(ok.output, built.listing);

    const kelvo::test::ProgramRun bad = runDecodeTool({cut});
    EXPECT_EQ(bad.exitStatus, 1);
    // The commands decoded before the error are still listed, although the exit status is 1.
    EXPECT_EQ(bad.output, "FeedCard type=0\nCardType type=0 mode=0\n"
                          "SetYMC x=0 y=0 w=656 h=1016 dpi=DPI_300_300\n");
    EXPECT_EQ(bad.err,
              "kelvo-decode: " + cut + ": offset 64: truncated Panel: needs 56 bytes, 40 left\n");

    // Status 2 stands for a run that had no stream to decode, either no argument or a missing
    // file, as opposed to 1 for a stream that is cut short.
    EXPECT_EQ(runDecodeTool({}).exitStatus, 2);
    EXPECT_EQ(runDecodeTool({dir.file("missing")}).exitStatus, 2);
}

TEST(CmdDecoderTool, RwBytesOptionSizesTheImageData)
{
    kelvo::test::TempDir dir;
    const std::string file = dir.file("rw.bin");
    const auto bytes = hexBytes("1B 44 62 3B 6B 3B 32 3B 0D 01 02 03 04 05 1B 53 65 0D");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const kelvo::test::ProgramRun run = runDecodeTool({"--rw-bytes", "5", "--offsets", file});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The second command starts at 14, after the 9-byte head and the 5 data bytes set by the
    // option.
    EXPECT_EQ(run.output, "         0  RWImage data=5\n        14  RWCardOut\n");
}
