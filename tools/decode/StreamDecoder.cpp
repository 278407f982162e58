/*
 * Walks a captured stream from front to back and turns it into commands, checking each before
 * accepting it. Parser keeps one position, the start of the current command; handlers read at
 * offsets relative to it, and run() moves it on once a handler has succeeded. The first byte, ESC
 * or FS, picks the route to a text, framed or FS handler. The first failure records a message and
 * ends the walk, keeping the commands found so far. Image data is returned as views, so the
 * stream's buffer must outlive the result.
 */
#include "StreamDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Command/ByteOrder.h"
#include "Command/WireFormat.h"

namespace kelvo::decode {

namespace {

using namespace wire;

// How the bytes after a rewritable-card text are laid out.
enum class TextKind {
    Plain,    // CR
    Image,    // CR, then the packed image
    Setting,  // one or two decimal digits, CR
    Mode,     // one letter, CR
    CardName, // a zero-padded name, CR at the 16th byte
};

// The text is matched right after the ESC byte and does not include it; kind picks the branch of
// textCommand() that checks what follows.
struct TextCommand {
    Op op;
    const char* text;
    TextKind kind;
};

// clang-format off
const TextCommand kTextCommands[] = {
    {Op::RWCardType, RW_CARD_TYPE, TextKind::CardName},
    {Op::RWCardOutput, RW_CARD_OUTPUT, TextKind::Mode},
    {Op::RWCardInput, RW_CARD_INPUT, TextKind::Mode},
    {Op::RWPrintTemperature, RW_PRINT_TEMPERATURE, TextKind::Setting},
    {Op::RWContrast, RW_CONTRAST, TextKind::Setting},
    {Op::RWPrintSpeed, RW_PRINT_SPEED, TextKind::Setting},
    {Op::RWErasingTemperature, RW_ERASING_TEMPERATURE, TextKind::Setting},
    {Op::RWSerialStart, RW_SERIAL_START, TextKind::Plain},
    {Op::RWSetCardSurface, RW_SET_CARD_SURFACE, TextKind::Plain},
    {Op::RWCardOut, RW_CARD_OUT, TextKind::Plain},
    {Op::RWImage, RW_IMAGE, TextKind::Image},
    {Op::RWEraseImage, RW_ERASE_IMAGE, TextKind::Image},
};
// clang-format on

std::string hexByte(unsigned char b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// Good for one stream: position, message and partial command are not reset. The stream and the
// options are not copied, so both must live until run() returns.
class Parser {
public:
    Parser(std::span<const unsigned char> stream, const DecodeOptions& options)
        : m_stream(stream), m_options(options)
    {
    }

    Decoded run()
    {
        Decoded result;
        while (m_pos < m_stream.size()) {
            Command cmd;
            cmd.offset = m_pos;
            if (!next(cmd)) {
                // m_pos has not moved, so the error offset is the start of the failing command,
                // not the offending byte inside it.
                result.error = DecodeError {m_pos, m_message};
                result.partial = m_partial;
                break;
            }
            // The data is not part of size, so both are added: a command of size 20 with 82296
            // data bytes puts the next one 82316 bytes further on.
            m_pos += cmd.size + cmd.data.size();
            result.commands.push_back(cmd);
        }
        return result;
    }

private:
    size_t left() const { return m_stream.size() - m_pos; }
    // There is no bounds check here or in ptr(): the caller must first have made sure of the bytes
    // with need() or a test of left().
    unsigned char at(size_t i) const { return m_stream[m_pos + i]; }
    const unsigned char* ptr(size_t i) const { return m_stream.data() + m_pos + i; }

    // Returns false so that a failed check can record its message and leave in one statement.
    bool fail(const std::string& message)
    {
        m_message = message;
        return false;
    }

    // The command (and the data after it) must lie within the stream.
    bool need(const Command& cmd, size_t bytes)
    {
        // left() counts from the command's first byte, so bytes is the total from there on, not
        // just the part still unread.
        if (bytes <= left())
            return true;
        return fail(std::string("truncated ") + opName(cmd.op) + ": needs " +
                    std::to_string(bytes) + " bytes, " + std::to_string(left()) + " left");
    }

    // Bytes the command leaves unused are zero.
    bool zeroExcept(const Command& cmd, size_t from, size_t to,
                    std::initializer_list<size_t> used = {})
    {
        // Offsets count from the command's start and `to` is exclusive. Those listed in used hold
        // fields and may have any value.
        for (size_t i = from; i < to; ++i) {
            if (at(i) == 0 || std::find(used.begin(), used.end(), i) != used.end())
                continue;
            return fail(std::string(opName(cmd.op)) + ": byte " + std::to_string(i) +
                        " should be 0, is " + hexByte(at(i)));
        }
        return true;
    }

    // run() calls this with at least one byte left, so at(0) can be read. A handler that returns
    // true must have set size, and data if there is any, because run() advances by them.
    bool next(Command& cmd)
    {
        if (at(0) == ESC)
            return escape(cmd);
        if (at(0) == FS)
            return fsCommand(cmd);
        return fail("unexpected byte " + hexByte(at(0)) + " where a command should start");
    }

    // A text command's fourth byte is never the zero of a framed head, so the
    // texts are tried first.
    bool escape(Command& cmd)
    {
        // The first matching entry wins, so a text that is the beginning of another would have to
        // stand after it in the table.
        for (const TextCommand& text : kTextCommands) {
            const size_t textLen = std::strlen(text.text);
            // The comparison is strict because the ESC byte comes on top of the text's own length.
            if (left() > textLen && std::memcmp(ptr(1), text.text, textLen) == 0) {
                cmd.op = text.op;
                return textCommand(cmd, text.kind, 1 + textLen);
            }
        }
        // framed() reads the opcode and the length field without a check of its own, so the whole
        // head must be present.
        if (left() < static_cast<size_t>(kHeadSize))
            return fail("truncated command: " + std::to_string(left()) +
                        " bytes left, a command head has " + std::to_string(kHeadSize));
        return framed(cmd);
    }

    // textEnd is the offset of the first byte after the text. For a text of three letters it is 4:
    // a Plain command then has its CR at byte 4 and a size of 5.
    bool textCommand(Command& cmd, TextKind kind, size_t textEnd)
    {
        switch (kind) {
        case TextKind::Plain:
        case TextKind::Image:
            cmd.size = textEnd + 1;
            if (!need(cmd, cmd.size) || !expectCR(cmd, textEnd))
                return false;
            if (kind == TextKind::Plain)
                return true;
            return needData(cmd, m_options.rwImageBytes);
        case TextKind::Mode:
            cmd.size = kRWModeSize;
            if (!need(cmd, cmd.size) || !expectCR(cmd, cmd.size - 1))
                return false;
            cmd.name.assign(1, static_cast<char>(at(kOffRWModeLetter)));
            // A zero in the letter's place counts as no letter and gives an empty name instead of
            // a string holding one zero byte.
            if (cmd.name[0] == '\0')
                cmd.name.clear();
            return true;
        case TextKind::CardName:
            cmd.size = kRWCardTypeSize;
            if (!need(cmd, cmd.size) || !expectCR(cmd, cmd.size - 1))
                return false;
            cmd.name = nameAt(kOffRWCardTypeName, cmd.size - 1 - kOffRWCardTypeName);
            // The name ends at its first zero, so the rest up to the CR must be zero as well; a
            // letter after a zero is reported, not silently dropped.
            return zeroExcept(cmd, kOffRWCardTypeName + cmd.name.size(), cmd.size - 1);
        case TextKind::Setting: return setting(cmd, textEnd);
        }
        return fail("unknown text command");
    }

    bool setting(Command& cmd, size_t valueAt)
    {
        size_t end = valueAt;
        // Takes at most two digits and stays within the stream: "12" gives 1, then 1 * 10 + 2 =
        // 12. A third digit is left in place and then fails the CR check.
        while (end < valueAt + 2 && end < left() && at(end) >= '0' && at(end) <= '9')
            cmd.value = cmd.value * 10 + (at(end++) - '0');
        cmd.size = end + 1;
        // The CR must be within the stream before expectCR() reads it. This test also comes before
        // the one for a missing value, so a stream that ends right after the text is reported as
        // truncated.
        if (!need(cmd, cmd.size))
            return false;
        if (end == valueAt)
            return fail(std::string(opName(cmd.op)) + ": value is not a decimal number");
        return expectCR(cmd, end);
    }

    // The image data after a whole command head; when the stream ends inside
    // it, the command is kept as partial with the bytes that arrived.
    bool needData(Command& cmd, size_t dataSize)
    {
        // Callers have already made sure of cmd.size bytes, so the view of what arrived starts
        // within the stream or right at its end, where it is empty.
        if (!need(cmd, cmd.size + dataSize)) {
            m_partial = cmd;
            m_partial->data = m_stream.subspan(m_pos + cmd.size);
            return false;
        }
        cmd.data = m_stream.subspan(m_pos + cmd.size, dataSize);
        return true;
    }

    bool expectCR(const Command& cmd, size_t i)
    {
        if (at(i) == CR)
            return true;
        return fail(std::string(opName(cmd.op)) + ": expected CR at byte " + std::to_string(i) +
                    ", found " + hexByte(at(i)));
    }

    // Text up to the first zero byte, at most `size` bytes.
    std::string nameAt(size_t i, size_t size) const
    {
        // strnlen stops at size, so a name that fills its field needs no terminating zero. The
        // caller must have checked that the field lies within the stream.
        const auto* begin = reinterpret_cast<const char*>(ptr(i));
        return std::string(begin, strnlen(begin, size));
    }

    // Each case sets op before any check, because the failure messages take the command's name
    // from it.
    bool framed(Command& cmd)
    {
        const unsigned char opcode = at(kOffOpcode);
        const uint32_t length = get32le(ptr(kOffLength));
        switch (opcode) {
        case OP_FEED_CARD:
            cmd.op = Op::FeedCard;
            cmd.type = at(kOffParam);
            return shortCommand(cmd, length, {kOffParam});
        case OP_REVERSE_CARD: cmd.op = Op::ReverseCard; return shortCommand(cmd, length, {});
        case OP_OUT_CARD: cmd.op = Op::OutCard; return shortCommand(cmd, length, {});
        case OP_TRANSFER: cmd.op = Op::Transfer; return shortCommand(cmd, length, {});
        case OP_CARD_TYPE:
            cmd.op = Op::CardType;
            if (!shortCommand(cmd, length, {kOffCardType, kOffCardMode}))
                return false;
            // Read only after shortCommand() has made sure that the whole command is there.
            cmd.type = at(kOffCardType);
            cmd.mode = at(kOffCardMode);
            return true;
        case OP_SET_YMC: cmd.op = Op::SetYMC; return area(cmd, length);
        case OP_SET_K: cmd.op = Op::SetK; return area(cmd, length);
        case OP_SET_O: cmd.op = Op::SetO; return area(cmd, length);
        case OP_PANEL: cmd.op = Op::Panel; return panel(cmd, length);
        }
        return fail("unknown command ESC " + hexByte(opcode));
    }

    // The length field counts the bytes after the head, which is why callers subtract kHeadSize
    // from the command's full size.
    bool expectLength(const Command& cmd, uint32_t length, uint32_t expected)
    {
        if (length == expected)
            return true;
        return fail(std::string(opName(cmd.op)) + ": length field " + std::to_string(length) +
                    ", expected " + std::to_string(expected));
    }

    // The checks run in order and stop at the first failure: zeroExcept() may read the body only
    // once need() has passed. The same used list serves both ranges, leaving out the opcode and
    // the length field between them.
    bool shortCommand(Command& cmd, uint32_t length, std::initializer_list<size_t> used)
    {
        cmd.size = kShortCmdSize;
        return expectLength(cmd, length, kShortCmdSize - kHeadSize) && need(cmd, cmd.size) &&
               zeroExcept(cmd, kOffParam, kOffLength, used) &&
               zeroExcept(cmd, kHeadSize, cmd.size, used);
    }

    bool area(Command& cmd, uint32_t length)
    {
        cmd.size = kLongCmdSize;
        if (!expectLength(cmd, length, kLongCmdSize - kHeadSize) || !need(cmd, cmd.size))
            return false;
        // The rectangle is four little-endian 16-bit values in a row, so it takes eight bytes and
        // the zero check resumes at kOffRect + 8.
        cmd.x = get16le(ptr(kOffRect));
        cmd.y = get16le(ptr(kOffRect + 2));
        cmd.width = get16le(ptr(kOffRect + 4));
        cmd.height = get16le(ptr(kOffRect + 6));
        cmd.dpi = at(kOffDpiMode);
        return zeroExcept(cmd, kOffParam, kOffLength) &&
               zeroExcept(cmd, kOffRect + 8, cmd.size, {kOffDpiMode});
    }

    bool panel(Command& cmd, uint32_t length)
    {
        cmd.size = kLongCmdSize;
        // The length covers the rest of the panel head plus the image. A smaller value would wrap
        // round in the unsigned subtraction below and ask for a huge amount of data.
        if (length < kPanelHeadTail)
            return fail("Panel: length field " + std::to_string(length) + " is below " +
                        std::to_string(kPanelHeadTail));
        if (!need(cmd, cmd.size))
            return false;
        cmd.name = nameAt(kOffPanelName, kPanelNameSize);
        if (at(kOffPanelMarker) != kPanelMarker)
            return fail("Panel: byte " + std::to_string(kOffPanelMarker) + " should be " +
                        hexByte(kPanelMarker) + ", is " + hexByte(at(kOffPanelMarker)));
        if (!zeroExcept(cmd, kOffParam + 1, kOffLength) ||
            !zeroExcept(cmd, kOffPanelName + cmd.name.size(), kOffPanelName + kPanelNameSize) ||
            !zeroExcept(cmd, kOffPanelTop + 2, cmd.size))
            return false;
        cmd.side = at(kOffParam);
        cmd.width = get16le(ptr(kOffPanelWidth));
        cmd.height = get16le(ptr(kOffPanelHeight));
        cmd.rbn = at(kOffPanelRibbon);
        cmd.printType = at(kOffPanelPrintType);
        cmd.top = get16le(ptr(kOffPanelTop));
        // This comes last so that a panel whose image is cut short is kept as partial with its
        // name, size and other fields filled in.
        return needData(cmd, length - kPanelHeadTail);
    }

    bool fsCommand(Command& cmd)
    {
        if (left() < static_cast<size_t>(kStatusQuerySize))
            return fail("truncated FS command: " + std::to_string(left()) + " bytes left, needs " +
                        std::to_string(kStatusQuerySize));
        const unsigned char opcode = at(kOffOpcode);
        const unsigned char param = at(kOffParam);
        if (opcode == FS_OP_STATUS && param == FS_STATUS_PARAM) {
            cmd.op = Op::StatusQuery;
            cmd.size = kStatusQuerySize;
            return zeroExcept(cmd, kOffParam + 1, cmd.size);
        }
        if (opcode != FS_OP_MODE || param != FS_MODE_PARAM)
            return fail("unknown FS command " + hexByte(opcode) + " " + hexByte(param));
        // Enter is assumed until the mode byte has been read, so a wrong length or a truncated
        // mode switch is reported as RWEnter even if it was meant to leave.
        cmd.op = Op::RWEnter;
        cmd.size = kFSModeSize;
        if (!expectLength(cmd, get32le(ptr(kOffLength)), kFSModeSize - kHeadSize) ||
            !need(cmd, cmd.size))
            return false;
        if (at(kOffFSMode) == FS_MODE_LEAVE)
            cmd.op = Op::RWLeave;
        else if (at(kOffFSMode) != FS_MODE_ENTER)
            return fail("FS mode switch: unknown mode " + hexByte(at(kOffFSMode)));
        return zeroExcept(cmd, kOffParam + 1, kOffLength) &&
               zeroExcept(cmd, kOffFSMode + 1, cmd.size);
    }

    std::span<const unsigned char> m_stream;
    const DecodeOptions& m_options;
    size_t m_pos = 0;
    std::string m_message;
    // Set only by needData(), when the image data is cut short; other failures leave it empty.
    std::optional<Command> m_partial;
};

} // namespace

const char* opName(Op op)
{
    // There is no default label, so compilers that check enum switches can warn when a new Op has
    // no name here. The "?" is for values outside the enum.
    switch (op) {
    case Op::FeedCard: return "FeedCard";
    case Op::SetYMC: return "SetYMC";
    case Op::SetK: return "SetK";
    case Op::SetO: return "SetO";
    case Op::Panel: return "Panel";
    case Op::ReverseCard: return "ReverseCard";
    case Op::OutCard: return "OutCard";
    case Op::Transfer: return "Transfer";
    case Op::CardType: return "CardType";
    case Op::RWCardType: return "RWCardType";
    case Op::RWCardInput: return "RWCardInput";
    case Op::RWCardOutput: return "RWCardOutput";
    case Op::RWPrintTemperature: return "RWPrintTemperature";
    case Op::RWContrast: return "RWContrast";
    case Op::RWPrintSpeed: return "RWPrintSpeed";
    case Op::RWErasingTemperature: return "RWErasingTemperature";
    case Op::RWSerialStart: return "RWSerialStart";
    case Op::RWSetCardSurface: return "RWSetCardSurface";
    case Op::RWCardOut: return "RWCardOut";
    case Op::RWImage: return "RWImage";
    case Op::RWEraseImage: return "RWEraseImage";
    case Op::RWEnter: return "RWEnter";
    case Op::RWLeave: return "RWLeave";
    case Op::StatusQuery: return "StatusQuery";
    }
    return "?";
}

Decoded decodeStream(std::span<const unsigned char> stream, const DecodeOptions& options)
{
    return Parser(stream, options).run();
}

} // namespace kelvo::decode
