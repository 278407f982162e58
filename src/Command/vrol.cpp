#include "Command/vrol.h"

#include <cstring>

#include "Command/ByteOrder.h"
#include "Command/WireFormat.h"

using namespace wire;

namespace {

// 16-byte framed command with the opcode and parameter set.
Cmd shortCommand(unsigned char opcode, unsigned char param)
{
    Cmd cmd(kShortCmdSize);
    if (cmd.IsEmpty())
        return cmd;
    vrolInitCmdHead(cmd);
    cmd[kOffOpcode] = opcode;
    cmd[kOffParam] = param;
    return cmd;
}

// Setting values 21..255 are out of the printer's range and go out as 10.
unsigned char settingValue(unsigned char value)
{
    return value > kSettingMax ? kSettingFallback : value;
}

// ESC, the text, then the setting value and CR.
Cmd settingCommand(const char* text, unsigned char value)
{
    const int digits = settingValue(value) >= 10 ? 2 : 1;
    Cmd cmd(1 + static_cast<int>(std::strlen(text)) + digits + 1);
    if (cmd.IsEmpty())
        return cmd;
    cmd[0] = ESC;
    std::memcpy(cmd.Data() + 1, text, std::strlen(text));
    cmd[vrolMachineSetting(cmd.Data(), value)] = CR;
    return cmd;
}

// 7 bytes: ESC, the four letters, the mode letter, CR.
Cmd modeCommand(const char* text, unsigned char letter)
{
    Cmd cmd(kRWModeSize);
    if (cmd.IsEmpty())
        return cmd;
    cmd[0] = ESC;
    std::memcpy(cmd.Data() + 1, text, std::strlen(text));
    cmd[kOffRWModeLetter] = letter;
    cmd[cmd.GetLen()] = CR;
    return cmd;
}

} // namespace

void vrolInitCmdHead(Cmd& cmd)
{
    cmd[0] = ESC;
    put32le(cmd.Data() + kOffLength, static_cast<uint32_t>(cmd.GetLen() - kHeadSize));
}

void vrolMakeRect(unsigned char* p, unsigned short a, unsigned short b, unsigned short c,
                  unsigned short d)
{
    if (p == nullptr)
        return;
    put16le(p, a);
    put16le(p + 2, b);
    put16le(p + 4, c);
    put16le(p + 6, d);
}

int vrolMachineSetting(unsigned char* cmd, unsigned char value)
{
    if (cmd == nullptr)
        return 0;
    const unsigned char v = settingValue(value);
    if (v < 10) {
        cmd[kOffSettingValue] = static_cast<unsigned char>('0' + v);
        return kOffSettingValue + 1;
    }
    cmd[kOffSettingValue] = static_cast<unsigned char>('0' + v / 10);
    cmd[kOffSettingValue + 1] = static_cast<unsigned char>('0' + v % 10);
    return kOffSettingValue + 2;
}

// 1B 'P' type 00 | 08 00 00 00 | 8 x 00
Cmd vrolMakeFeedCard(send_card_type_e type)
{
    return shortCommand(OP_FEED_CARD, static_cast<unsigned char>(type));
}

// 1B 'C' 00 00 | 18 00 00 00 | x y width height (16-bit LE) | 00 mode | 14 x 00
Cmd vrolMakeSetYMC(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                   dpi_mode_e mode)
{
    Cmd cmd(kLongCmdSize);
    if (cmd.IsEmpty())
        return cmd;
    vrolInitCmdHead(cmd);
    cmd[kOffOpcode] = OP_SET_YMC;
    vrolMakeRect(cmd.Data() + kOffRect, x, y, width, height);
    cmd[kOffDpiMode] = static_cast<unsigned char>(mode);
    return cmd;
}

// As the colour panel area, opcode 'M'.
Cmd vrolMakeSetK(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                 dpi_mode_e mode)
{
    Cmd cmd = vrolMakeSetYMC(x, y, width, height, mode);
    if (!cmd.IsEmpty())
        cmd[kOffOpcode] = OP_SET_K;
    return cmd;
}

// As the colour panel area, opcode 'K'.
Cmd vrolMakeSetO(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
                 dpi_mode_e mode)
{
    Cmd cmd = vrolMakeSetYMC(x, y, width, height, mode);
    if (!cmd.IsEmpty())
        cmd[kOffOpcode] = OP_SET_O;
    return cmd;
}

// 1B 'D' side 00 | data+24 (32-bit LE) | name[8] | FF width height (16-bit LE)
// rbn print top (16-bit LE) | 7 x 00; the panel data follows.
Cmd vrolMakeSendYMCHead(const char* name, unsigned short width, unsigned short height,
                        unsigned long sizeofData, unsigned short top, rbn_type_e rbnType,
                        print_type_e printType, print_side_type_e sideType)
{
    if (name == nullptr)
        return Cmd(0);
    Cmd cmd(kLongCmdSize);
    if (cmd.IsEmpty())
        return cmd;
    vrolInitCmdHead(cmd);
    cmd[kOffOpcode] = OP_PANEL;
    cmd[kOffParam] = static_cast<unsigned char>(sideType);
    // The length covers the head's last 24 bytes and the panel data after it.
    put32le(cmd.Data() + kOffLength, static_cast<uint32_t>(sizeofData + kPanelHeadTail));
    std::memcpy(cmd.Data() + kOffPanelName, name, strnlen(name, kPanelNameSize));
    cmd[kOffPanelMarker] = kPanelMarker;
    put16le(cmd.Data() + kOffPanelWidth, width);
    put16le(cmd.Data() + kOffPanelHeight, height);
    cmd[kOffPanelRibbon] = static_cast<unsigned char>(rbnType);
    cmd[kOffPanelPrintType] = static_cast<unsigned char>(printType);
    put16le(cmd.Data() + kOffPanelTop, top);
    return cmd;
}

// 1B 'R' 00 00 | 08 00 00 00 | 8 x 00
Cmd vrolMakeReverseCard() { return shortCommand(OP_REVERSE_CARD, 0); }

// 1B 'E' 00 00 | 08 00 00 00 | 8 x 00
Cmd vrolMakeOutCard() { return shortCommand(OP_OUT_CARD, 0); }

// 1B 'T' 00 00 | 08 00 00 00 | 8 x 00
Cmd vrolMakeTransfer() { return shortCommand(OP_TRANSFER, 0); }

// 1B 80 00 00 | 08 00 00 00 | 00 00 type 00 00 mode 00 00
Cmd vrolMakeCardType(card_type_e type, unsigned char mode)
{
    Cmd cmd = shortCommand(OP_CARD_TYPE, 0);
    if (cmd.IsEmpty())
        return cmd;
    cmd[kOffCardType] = static_cast<unsigned char>(type);
    cmd[kOffCardMode] = mode;
    return cmd;
}

// 1B "Prw;" name, zero bytes up to offset 14, CR at 15. Only the six card
// types have a name; any other value gives an empty command.
Cmd vrolMakeRWCardType(rw_card_type_e type)
{
    static const char* const names[] = {"mblack",  "mblue",   "rblack",
                                        "custom1", "custom2", "custom3"};
    if (type < RW_CARD_MBLACK || type > RW_CARD_CUSTOM3)
        return Cmd(0);
    Cmd cmd(kRWCardTypeSize);
    if (cmd.IsEmpty())
        return cmd;
    cmd[0] = ESC;
    std::memcpy(cmd.Data() + 1, RW_CARD_TYPE, std::strlen(RW_CARD_TYPE));
    std::memcpy(cmd.Data() + kOffRWCardTypeName, names[type], std::strlen(names[type]));
    cmd[cmd.GetLen()] = CR;
    return cmd;
}

// 1B "Pme;" 'a'|'m' 0D; an unknown output gives a 0 letter.
Cmd vrolMakeRWCardOutput(rw_card_output_e output)
{
    unsigned char letter = 0;
    if (output == RW_OUTPUT_A)
        letter = 'a';
    else if (output == RW_OUTPUT_M)
        letter = 'm';
    return modeCommand(RW_CARD_OUTPUT, letter);
}

// 1B "Pmi;" 'F'|'M'|'B' 0D; an unknown input gives a 0 letter.
Cmd vrolMakeRWCardInput(rw_card_input_e input)
{
    unsigned char letter = 0;
    if (input == RW_INPUT_F)
        letter = 'F';
    else if (input == RW_INPUT_M)
        letter = 'M';
    else if (input == RW_INPUT_B)
        letter = 'B';
    return modeCommand(RW_CARD_INPUT, letter);
}

// 1B "Pl;k;=;" value 0D
Cmd vrolMakePrintTemperature(unsigned char value)
{
    return settingCommand(RW_PRINT_TEMPERATURE, value);
}

// 1B "Pc;k;=;" value 0D
Cmd vrolMakeContrast(unsigned char value) { return settingCommand(RW_CONTRAST, value); }

// 1B "Ps;k;=;" value 0D
Cmd vrolMakePrintSpeed(unsigned char value) { return settingCommand(RW_PRINT_SPEED, value); }

// 1B "Pc;e;=;" value 0D
Cmd vrolMakeErasingTemperature(unsigned char value)
{
    return settingCommand(RW_ERASING_TEMPERATURE, value);
}
