// Every command builder, byte for byte.

#include <gtest/gtest.h>

#include <functional>

#include "Command/vrol.h"
#include "command/TestBytes.h"

using kelvo::test::hexBytes;
using kelvo::test::spacedHex;

namespace {

// Checks the printer command builders against fixed byte sequences. Each row of kCases holds one
// builder call and the hex bytes it must yield; CmdBuilder runs once per row, builds the command
// and compares the two. The separate tests below cover calls that give an empty command and
// helpers that write into a caller's buffer. No state is shared between rows, so a new case needs
// only a new row with a name of its own.
struct BuilderCase {
    const char* name;
    std::function<Cmd()> build;
    const char* bytes;
};

// clang-format off
const BuilderCase kCases[] = {
    {"FeedCard", [] { return vrolMakeFeedCard(SEND_CARD_FEED); },
     "1B 50 00 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"FeedCardLowByteOfType", [] { return vrolMakeFeedCard(static_cast<send_card_type_e>(0x1205)); },
     "1B 50 05 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"SetK", [] { return vrolMakeSetK(1, 2, 640, 1012, DPI_300_300); },
     "1B 4D 00 00 18 00 00 00 01 00 02 00 80 02 F4 03 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"SetYMC", [] { return vrolMakeSetYMC(0, 0, 656, 1016, DPI_300_300); },
     "1B 43 00 00 18 00 00 00 00 00 00 00 90 02 F8 03 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"SetO", [] { return vrolMakeSetO(0x0102, 0x0304, 0xFFFF, 0x0506, DPI_300_1200); },
     "1B 4B 00 00 18 00 00 00 02 01 04 03 FF FF 06 05 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"PanelHeadOverCortFillsTheName",
     [] {
         // The length field is the data size plus the 24 header bytes that follow the first 8:
         // 666496 + 24 = 666520, or 0x000A2B98, sent low byte first as 98 2B 0A 00. The name takes
         // exactly 8 bytes, so no zero separates it from the FF after it.
         return vrolMakeSendYMCHead("OverCort", 656, 1016, 666496, 0, RBN_YMCKO, PRINT_TYPE_NORMAL,
                                    PRINT_SIDE_NORMAL);
     },
     "1B 44 00 00 98 2B 0A 00 4F 76 65 72 43 6F 72 74 FF 90 02 F8 03 04 00 00 00 00 00 00 00 00 00"
     " 00"},
    {"PanelHeadCyanIsZeroPadded",
     [] {
         // With a data size of 0 the length is just the header's 24 (0x18). The side value 1 lands
         // in the third byte, and 300 goes out low byte first as 2C 01.
         return vrolMakeSendYMCHead("Cyan", 100, 200, 0, 300, RBN_YMCK, PRINT_TYPE_NORMAL,
                                    static_cast<print_side_type_e>(1));
     },
     "1B 44 01 00 18 00 00 00 43 79 61 6E 00 00 00 00 FF 64 00 C8 00 00 00 2C 01 00 00 00 00 00 00"
     " 00"},
    {"PanelHeadLongNameIsCut",
     [] {
         // Only the first 8 characters of the name, "Magenta1", are sent. The type 0x102 keeps
         // just its low byte, 02, and the length is 16 + 24 = 40 (0x28).
         return vrolMakeSendYMCHead("Magenta12345", 1, 2, 16, 3, RBN_K,
                                    static_cast<print_type_e>(0x102), PRINT_SIDE_NORMAL);
     },
     "1B 44 00 00 28 00 00 00 4D 61 67 65 6E 74 61 31 FF 01 00 02 00 0A 02 03 00 00 00 00 00 00 00"
     " 00"},
    {"ReverseCard", [] { return vrolMakeReverseCard(); },
     "1B 52 00 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"OutCard", [] { return vrolMakeOutCard(); }, "1B 45 00 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"Transfer", [] { return vrolMakeTransfer(); }, "1B 54 00 00 08 00 00 00 00 00 00 00 00 00 00 00"},
    {"CardType", [] { return vrolMakeCardType(static_cast<card_type_e>(2), 1); },
     "1B 80 00 00 08 00 00 00 00 00 02 00 00 01 00 00"},
    {"RWCardTypeMblack", [] { return vrolMakeRWCardType(RW_CARD_MBLACK); },
     "1B 50 72 77 3B 6D 62 6C 61 63 6B 00 00 00 00 0D"},
    {"RWCardTypeMblue", [] { return vrolMakeRWCardType(RW_CARD_MBLUE); },
     "1B 50 72 77 3B 6D 62 6C 75 65 00 00 00 00 00 0D"},
    {"RWCardTypeRblack", [] { return vrolMakeRWCardType(RW_CARD_RBLACK); },
     "1B 50 72 77 3B 72 62 6C 61 63 6B 00 00 00 00 0D"},
    {"RWCardTypeCustom1", [] { return vrolMakeRWCardType(RW_CARD_CUSTOM1); },
     "1B 50 72 77 3B 63 75 73 74 6F 6D 31 00 00 00 0D"},
    {"RWCardTypeCustom2", [] { return vrolMakeRWCardType(RW_CARD_CUSTOM2); },
     "1B 50 72 77 3B 63 75 73 74 6F 6D 32 00 00 00 0D"},
    {"RWCardTypeCustom3", [] { return vrolMakeRWCardType(RW_CARD_CUSTOM3); },
     "1B 50 72 77 3B 63 75 73 74 6F 6D 33 00 00 00 0D"},
    {"RWCardOutputA", [] { return vrolMakeRWCardOutput(RW_OUTPUT_A); }, "1B 50 6D 65 3B 61 0D"},
    {"RWCardOutputM", [] { return vrolMakeRWCardOutput(RW_OUTPUT_M); }, "1B 50 6D 65 3B 6D 0D"},
    {"RWCardOutputUnknown", [] { return vrolMakeRWCardOutput(static_cast<rw_card_output_e>(7)); },
     "1B 50 6D 65 3B 00 0D"},
    {"RWCardInputF", [] { return vrolMakeRWCardInput(RW_INPUT_F); }, "1B 50 6D 69 3B 46 0D"},
    {"RWCardInputM", [] { return vrolMakeRWCardInput(RW_INPUT_M); }, "1B 50 6D 69 3B 4D 0D"},
    {"RWCardInputB", [] { return vrolMakeRWCardInput(RW_INPUT_B); }, "1B 50 6D 69 3B 42 0D"},
    {"RWCardInputUnknown", [] { return vrolMakeRWCardInput(static_cast<rw_card_input_e>(3)); },
     "1B 50 6D 69 3B 00 0D"},
    {"PrintTemperature0", [] { return vrolMakePrintTemperature(0); },
     "1B 50 6C 3B 6B 3B 3D 3B 30 0D"},
    {"PrintTemperature9", [] { return vrolMakePrintTemperature(9); },
     "1B 50 6C 3B 6B 3B 3D 3B 39 0D"},
    {"PrintTemperature10", [] { return vrolMakePrintTemperature(10); },
     "1B 50 6C 3B 6B 3B 3D 3B 31 30 0D"},
    {"PrintTemperature20", [] { return vrolMakePrintTemperature(20); },
     "1B 50 6C 3B 6B 3B 3D 3B 32 30 0D"},
    {"PrintTemperature21IsSentAs10", [] { return vrolMakePrintTemperature(21); },
     "1B 50 6C 3B 6B 3B 3D 3B 31 30 0D"},
    {"PrintTemperature255IsSentAs10", [] { return vrolMakePrintTemperature(255); },
     "1B 50 6C 3B 6B 3B 3D 3B 31 30 0D"},
    {"Contrast", [] { return vrolMakeContrast(7); }, "1B 50 63 3B 6B 3B 3D 3B 37 0D"},
    {"PrintSpeed", [] { return vrolMakePrintSpeed(15); }, "1B 50 73 3B 6B 3B 3D 3B 31 35 0D"},
    {"ErasingTemperatureUsesC", [] { return vrolMakeErasingTemperature(12); },
     "1B 50 63 3B 65 3B 3D 3B 31 32 0D"},
};
// clang-format on

class CmdBuilder : public testing::TestWithParam<BuilderCase> {};

TEST_P(CmdBuilder, BytesOnTheWire)
{
    const Cmd cmd = GetParam().build();
    // An empty command ends the case here, before its data and length are read.
    ASSERT_FALSE(cmd.IsEmpty());
    // Both sides are turned into text, so a mismatch shows up as hex in the test output.
    EXPECT_EQ(spacedHex({cmd.Data(), static_cast<size_t>(cmd.GetLen())}),
              spacedHex(hexBytes(GetParam().bytes)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(All, CmdBuilder, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BuilderCase>& info) {
                             // GoogleTest builds the test's name from this, so row names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });
// clang-format on

} // namespace

TEST(CmdBuilderRefusal, PanelHeadWithoutNameIsEmpty)
{
    const Cmd cmd = vrolMakeSendYMCHead(nullptr, 656, 1016, 10, 0, RBN_YMCKO, PRINT_TYPE_NORMAL,
                                        PRINT_SIDE_NORMAL);
    EXPECT_TRUE(cmd.IsEmpty());
    EXPECT_EQ(cmd.GetLen(), 0);
}

// Unlike the card input and output builders, which put 00 in place of an unknown value's letter,
// this one gives no command at all. The values 6 and -1 try both ends of the range.
TEST(CmdBuilderRefusal, RWCardTypeOutsideTheSixNamesIsEmpty)
{
    EXPECT_TRUE(vrolMakeRWCardType(static_cast<rw_card_type_e>(6)).IsEmpty());
    EXPECT_TRUE(vrolMakeRWCardType(static_cast<rw_card_type_e>(-1)).IsEmpty());
}

TEST(CmdBuilderHelpers, InitCmdHeadWritesEscAndLength)
{
    // The length leaves out the first 8 bytes: 40 - 8 = 32, or 0x20.
    Cmd cmd(40);
    vrolInitCmdHead(cmd);
    EXPECT_EQ(spacedHex({cmd.Data(), 8}), "1B 00 00 00 20 00 00 00");
}

TEST(CmdBuilderHelpers, MakeRectWritesFourLittleEndianValues)
{
    // Four 16-bit values fill 8 bytes; the two spare bytes must still be 00 afterwards.
    unsigned char rect[10] = {};
    vrolMakeRect(rect, 0x0102, 0x0304, 0x0506, 0xFFEE);
    EXPECT_EQ(spacedHex(rect), "02 01 04 03 06 05 EE FF 00 00");
    // Nothing is compared here: the call only has to return when given a null buffer.
    vrolMakeRect(nullptr, 1, 2, 3, 4);
}

// The digits start at index 8, so one digit puts the CR at 9 and two put it at 10. Values above 20
// are written as 10, which is why 21 and 255 also return 10.
TEST(CmdBuilderHelpers, MachineSettingReturnsTheIndexOfTheCR)
{
    struct {
        unsigned char value;
        int crIndex;
        const char* digits;
    } const cases[] = {{0, 9, "0"},    {9, 9, "9"},    {10, 10, "10"},
                       {20, 10, "20"}, {21, 10, "10"}, {255, 10, "10"}};
    for (const auto& c : cases) {
        // Zeroed afresh for each value, so the digits read back below end at a 00. The helper
        // returns the CR's position without writing the CR; otherwise it would appear in that
        // string.
        unsigned char cmd[12] = {};
        EXPECT_EQ(vrolMachineSetting(cmd, c.value), c.crIndex) << int(c.value);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(cmd + 8)), c.digits) << int(c.value);
    }
    EXPECT_EQ(vrolMachineSetting(nullptr, 5), 0);
}

// The size is 8 fixed bytes, the digits and the CR: 10 bytes for 9, 11 for 10.
TEST(CmdBuilderHelpers, SettingCommandSizeFollowsTheDigits)
{
    EXPECT_EQ(vrolMakePrintSpeed(9).GetLen(), 10);
    EXPECT_EQ(vrolMakePrintSpeed(10).GetLen(), 11);
    EXPECT_EQ(vrolMakeErasingTemperature(20).GetLen(), 11);
    // 200 is replaced by 10 and so takes two digits, not three: 8 + 2 + 1 = 11.
    EXPECT_EQ(vrolMakeContrast(200).GetLen(), 11);
}
