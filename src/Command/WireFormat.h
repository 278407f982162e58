#pragma once
// The printer's command language: frame bytes, opcodes, field offsets and the
// fixed texts of the rewritable-card and FS commands.

#include <cstdint>

namespace wire {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char FS = 0x1C;
constexpr unsigned char CR = 0x0D;

// Framed command head: ESC, opcode, parameter, 0, then the length of
// everything after the 8 head bytes.
constexpr int kHeadSize = 8;
constexpr int kOffOpcode = 1;
constexpr int kOffParam = 2;
constexpr int kOffLength = 4;
constexpr int kShortCmdSize = 16;
constexpr int kLongCmdSize = 32;

constexpr unsigned char OP_FEED_CARD = 'P';
constexpr unsigned char OP_SET_YMC = 'C';
constexpr unsigned char OP_SET_K = 'M';
constexpr unsigned char OP_SET_O = 'K';
constexpr unsigned char OP_PANEL = 'D';
constexpr unsigned char OP_REVERSE_CARD = 'R';
constexpr unsigned char OP_OUT_CARD = 'E';
constexpr unsigned char OP_TRANSFER = 'T';
constexpr unsigned char OP_CARD_TYPE = 0x80;

// Card type payload.
constexpr int kOffCardType = 10;
constexpr int kOffCardMode = 13;

// Panel area payload: rectangle x, y, width, height, then the dpi mode.
constexpr int kOffRect = 8;
constexpr int kOffDpiMode = 17;

// Panel head payload; the panel's image data follows the head.
constexpr int kOffPanelName = 8;
constexpr int kPanelNameSize = 8;
constexpr int kOffPanelMarker = 16;
constexpr unsigned char kPanelMarker = 0xFF;
constexpr int kOffPanelWidth = 17;
constexpr int kOffPanelHeight = 19;
constexpr int kOffPanelRibbon = 21;
constexpr int kOffPanelPrintType = 22;
constexpr int kOffPanelTop = 23;
// The length field counts the head bytes after it as well as the data.
constexpr uint32_t kPanelHeadTail = kLongCmdSize - kHeadSize;

// Rewritable-card text commands: ESC, the text, CR.
constexpr const char* RW_CARD_TYPE = "Prw;";
constexpr const char* RW_CARD_OUTPUT = "Pme;";
constexpr const char* RW_CARD_INPUT = "Pmi;";
constexpr const char* RW_PRINT_TEMPERATURE = "Pl;k;=;";
constexpr const char* RW_CONTRAST = "Pc;k;=;";
constexpr const char* RW_PRINT_SPEED = "Ps;k;=;";
constexpr const char* RW_ERASING_TEMPERATURE = "Pc;e;=;";
constexpr const char* RW_SERIAL_START = "Ss";
constexpr const char* RW_SET_CARD_SURFACE = "Sr";
constexpr const char* RW_CARD_OUT = "Se";
constexpr const char* RW_IMAGE = "Db;k;2;";
constexpr const char* RW_ERASE_IMAGE = "Db;o;2;";

// The card type name sits after "Prw;" and the CR closes the 16 bytes.
constexpr int kRWCardTypeSize = 16;
constexpr int kOffRWCardTypeName = 5;
// Card input and output: ESC, four letters, the mode letter, CR.
constexpr int kRWModeSize = 7;
constexpr int kOffRWModeLetter = 5;
// The setting commands carry their value from offset 8 on.
constexpr int kOffSettingValue = 8;
// A setting value above this is sent as 10.
constexpr unsigned char kSettingMax = 20;
constexpr unsigned char kSettingFallback = 10;

// FS commands: the rewritable mode switch (16 bytes) and the status query
// (8 bytes, no length field).
constexpr unsigned char FS_OP_MODE = 'w';
constexpr unsigned char FS_MODE_PARAM = 0x81;
constexpr int kFSModeSize = 16;
constexpr int kOffFSMode = 8;
constexpr unsigned char FS_MODE_ENTER = 3;
constexpr unsigned char FS_MODE_LEAVE = 2;
constexpr unsigned char FS_OP_STATUS = 'A';
constexpr unsigned char FS_STATUS_PARAM = 'P';
constexpr int kStatusQuerySize = 8;

} // namespace wire
