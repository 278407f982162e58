/*
 * Turns each printer command into bytes on the calling thread's printer link and, when asked,
 * collects the reply. A plain sender logs, gets a Cmd from the builders here or from the vrol
 * ones, and passes it through sendCmd to sendData; its waiting wrapper hands the result to
 * awaitAnswer, which may go on to recvData. No answer is checked against the command it belongs
 * to, so the order of calls alone pairs them. True from a plain sender means that the link took
 * the bytes; CupsFilterLink may still be keeping them in its buffer.
 */
#include "Command/CmdHandler.h"

#include <cstring>

#include "Command/ByteOrder.h"
#include "Command/Cmd.h"
#include "Command/PrinterLink.h"
#include "Command/WireFormat.h"
#include "Command/vrol.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

using namespace wire;

namespace {

// The printer gets this long to take what was sent and to answer.
constexpr double kAnswerTimeout = 15.0;
// An acknowledged command is answered with 8 bytes; the answer is not examined.
constexpr unsigned long kAnswerSize = 8;
// Must not be smaller than kAnswerSize, because the link may write that many bytes into a buffer
// of this size.
constexpr int kAnswerBufferSize = 64;

// ESC, the text, CR: the rewritable-card commands that have no parameters.
Cmd textCommand(const char* text)
{
    const int textLen = static_cast<int>(std::strlen(text));
    Cmd cmd(1 + textLen + 1);
    // An empty command has no byte to index, so each builder returns it as it is and leaves the
    // refusal to sendCmd.
    if (cmd.IsEmpty())
        return cmd;
    cmd[0] = ESC;
    std::memcpy(cmd.Data() + 1, text, textLen);
    // The index is one past the end, and Cmd clamps it to the last byte: for "Ss" the size is 1 +
    // 2 + 1 = 4, so index 4 lands on byte 3, right after the text. If Cmd stopped clamping, this
    // would write outside the buffer.
    cmd[cmd.GetLen()] = CR;
    return cmd;
}

// 1C 'w' 81 00 | 08 00 00 00 | mode 00 00 00 00 00 00 00
Cmd fsModeCommand(unsigned char mode)
{
    Cmd cmd(kFSModeSize);
    if (cmd.IsEmpty())
        return cmd;
    cmd[0] = FS;
    cmd[kOffOpcode] = FS_OP_MODE;
    cmd[kOffParam] = FS_MODE_PARAM;
    // The length field counts only what follows the head: of the 16 bytes, 8 come after it, which
    // gives 08 00 00 00.
    put32le(cmd.Data() + kOffLength, static_cast<uint32_t>(kFSModeSize - kHeadSize));
    cmd[kOffFSMode] = mode;
    return cmd;
}

// 1C 'A' 'P' 00 00 00 00 00
Cmd statusQueryCommand()
{
    Cmd cmd(kStatusQuerySize);
    if (cmd.IsEmpty())
        return cmd;
    cmd[0] = FS;
    cmd[kOffOpcode] = FS_OP_STATUS;
    cmd[kOffParam] = FS_STATUS_PARAM;
    // The five bytes after the parameter are never set; they are zero because Cmd fills its buffer
    // with zeros.
    return cmd;
}

// A command that could not be built is not sent and counts as a failure.
bool sendCmd(const Cmd& cmd)
{
    if (cmd.IsEmpty())
        return false;
    // Callers pass temporaries, so the link must have copied or written the bytes by the time
    // Write returns, as CupsFilterLink does.
    return sendData(cmd.Data(), static_cast<unsigned long>(cmd.GetLen()));
}

// A command followed in the stream by its data; the data goes out only when
// the command did.
bool sendCmdWithData(const Cmd& cmd, const unsigned char* data, unsigned long length)
{
    if (!sendCmd(cmd))
        return false;
    return sendData(data, length);
}

// Covers both rewritable images, which differ only in the text command ahead of the data.
bool sendRWImage(const char* text, const unsigned char* data, int length)
{
    // A negative length would turn into a huge count in the cast below, and the link would read
    // far past the image.
    if (length < 0)
        return false;
    return sendCmdWithData(textCommand(text), data, static_cast<unsigned long>(length));
}

// Bytes left over from an answer longer than the one read would be taken for
// the next answer: whatever the back channel holds before a query is read
// and dropped. A printer that never stops talking is cut off at a limit.
void discardStaleBytes(PrinterLink& link)
{
    constexpr unsigned long kStaleLimit = 64 * 1024;
    constexpr std::size_t kScrapSize = 1024;
    unsigned char scrap[kScrapSize];
    unsigned long dropped = 0;
    // The limit is tested before each read, so the last one may pass it: with 65535 bytes dropped,
    // another 1024 can still be taken, 66559 in all.
    while (dropped < kStaleLimit) {
        // With a timeout of zero CupsFilterLink returns 0 at once when nothing is waiting, and
        // does not report the printer as silent, since an empty channel is the normal case here.
        const long n = link.Read(scrap, sizeof scrap, 0.0);
        if (n <= 0)
            break;
        dropped += static_cast<unsigned long>(n);
    }
    if (dropped > 0)
        LOGFMTD("Discarded %lu stale bytes from the back channel", dropped);
}

// After a command that went out, in bidirectional jobs, the printer's
// acknowledgement is read and dropped.
bool awaitAnswer(bool sent, bool readAnswer)
{
    // A failed send must not wait for an answer that will not come; without readAnswer the result
    // is simply that of the send.
    if (!sent || !readAnswer)
        return sent;
    unsigned char answer[kAnswerBufferSize] = {};
    // This is the most that is read, so the rest of a longer acknowledgement stays in the back
    // channel until a later read or discardStaleBytes takes it.
    unsigned long length = kAnswerSize;
    return recvData(answer, length);
}

} // namespace

bool sendData(const unsigned char* data, unsigned long length)
{
    // Null is refused only when bytes were promised; null with a length of 0 goes on to the link.
    if (data == nullptr && length > 0) {
        LOGFMTD("Send data failed, write: %lu, written: %lu)", length, 0UL);
        spoolerError("Internal error: printer data was missing, the job was stopped");
        return false;
    }
    return CurrentPrinterLink().Write(data, length);
}

bool recvData(unsigned char* buffer, unsigned long& length)
{
    if (buffer == nullptr)
        return false;
    PrinterLink& link = CurrentPrinterLink();
    // Draining comes first because the link may still be keeping the command; reading without it
    // could wait for an answer to something never sent. Drain and Read each get the full timeout,
    // so a call can block for longer than 15 seconds.
    if (!link.Drain(kAnswerTimeout))
        return false;
    const long received = link.Read(buffer, length, kAnswerTimeout);
    if (received <= 0)
        return false;
    // Changed only on success; after a failure the caller still has the capacity it passed in.
    length = static_cast<unsigned long>(received);
    return true;
}

bool getStatus(unsigned char* buffer, unsigned long& length)
{
    LOGFMTD("Get status");
    // Has to come before the query goes out: done afterwards, it could drop the very answer being
    // waited for.
    discardStaleBytes(CurrentPrinterLink());
    if (!sendCmd(statusQueryCommand()))
        return false;
    // recvData overwrites length with the count received, so the size asked for is kept for the
    // comparison: with 40 asked for and 20 received, the call fails and length is left at 20.
    const unsigned long expected = length;
    if (!recvData(buffer, length))
        return false;
    // Part of a status is no status: its missing fields would be read as
    // whatever the buffer held before.
    if (length < expected) {
        LOGFMTD("Status answer too short: %lu of %lu bytes", length, expected);
        spoolerError("The printer's status answer was cut short (%lu of %lu bytes): the job was "
                     "stopped",
                     length, expected);
        return false;
    }
    return true;
}

bool wFeedCard(send_card_type_e type)
{
    LOGFMTD("Send feed card command, card type:%d", type);
    return sendCmd(vrolMakeFeedCard(type));
}

bool wSetYMC(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
             dpi_mode_e mode)
{
    LOGFMTD("Send set ymc command, x:%d, y:%d, width:%d, height:%d, mode:%d", x, y, width, height,
            mode);
    return sendCmd(vrolMakeSetYMC(x, y, width, height, mode));
}

bool wSetK(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
           dpi_mode_e mode)
{
    LOGFMTD("Send set k command, x:%d, y:%d, width:%d, height:%d, mode:%d", x, y, width, height,
            mode);
    return sendCmd(vrolMakeSetK(x, y, width, height, mode));
}

bool wSetO(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
           dpi_mode_e mode)
{
    LOGFMTD("Send set O command, x:%d, y:%d, width:%d, height:%d, mode:%d", x, y, width, height,
            mode);
    return sendCmd(vrolMakeSetO(x, y, width, height, mode));
}

bool wColor(const char* name, unsigned short width, unsigned short height, unsigned short top,
            rbn_type_e rbnType, const unsigned char* colorData, unsigned long sizeofData,
            print_type_e printType, print_side_type_e sideType)
{
    LOGFMTD("Send %s color command, width:%d, height:%d, top:%d, rbnType:%d,             "
            "colorData:%p, sizeofData:%lu, printType:%d, sideType:%d",
            name, width, height, top, rbnType, static_cast<const void*>(colorData), sizeofData,
            printType, sideType);
    // Tested before anything is sent, so that a missing plane does not leave a head in the stream
    // with no data behind it.
    if (name == nullptr || colorData == nullptr)
        return false;
    // The same sizeofData goes into the head and sets how many bytes follow it, so the two cannot
    // disagree. The builder takes the size before top, unlike this function's own parameters.
    return sendCmdWithData(
        vrolMakeSendYMCHead(name, width, height, sizeofData, top, rbnType, printType, sideType),
        colorData, sizeofData);
}

bool wReverseCard()
{
    LOGFMTD("Send reverse card command");
    return sendCmd(vrolMakeReverseCard());
}

bool wOutCard()
{
    LOGFMTD("Send out card command");
    return sendCmd(vrolMakeOutCard());
}

bool wTransfer()
{
    LOGFMTD("Send transfer card command");
    return sendCmd(vrolMakeTransfer());
}

bool wCardType(card_type_e type, unsigned char mode)
{
    LOGFMTD("Send card type command, type:%d, mode:%d", type, mode);
    return sendCmd(vrolMakeCardType(type, mode));
}

bool wRWCardType(rw_card_type_e type)
{
    LOGFMTD("Send RW card type command");
    return sendCmd(vrolMakeRWCardType(type));
}

bool wRWCardInput(rw_card_input_e input)
{
    LOGFMTD("Send RW card input command");
    return sendCmd(vrolMakeRWCardInput(input));
}

bool wRWCardOutput(rw_card_output_e output)
{
    LOGFMTD("Send RW card output command");
    return sendCmd(vrolMakeRWCardOutput(output));
}

// The value goes to the builder unchanged and the log line does not show it; the same holds for
// contrast, speed and erasing temperature below.
bool wRWPrintTemperature(unsigned char value)
{
    LOGFMTD("Send RW print temperature command");
    return sendCmd(vrolMakePrintTemperature(value));
}

bool wRWContrast(unsigned char value)
{
    LOGFMTD("Send RW Contrast command");
    return sendCmd(vrolMakeContrast(value));
}

bool wRWPrintSpeed(unsigned char value)
{
    LOGFMTD("Send RW print speed command");
    return sendCmd(vrolMakePrintSpeed(value));
}

bool wRWErasingTemperature(unsigned char value)
{
    LOGFMTD("Send RW erasing temperature command");
    return sendCmd(vrolMakeErasingTemperature(value));
}

// 1B 'S' 's' 0D
bool wRWSerialStart()
{
    LOGFMTD("Send RW serial start command");
    return sendCmd(textCommand(RW_SERIAL_START));
}

// 1B 'S' 'r' 0D
bool wRWSetCardSurface()
{
    LOGFMTD("Send RW set card surface command");
    return sendCmd(textCommand(RW_SET_CARD_SURFACE));
}

// 1B 'S' 'e' 0D
bool wRWCardOut()
{
    LOGFMTD("Send RW card out command");
    return sendCmd(textCommand(RW_CARD_OUT));
}

// 1B "Db;k;2;" 0D, then the packed print image
bool wRWImageData(const unsigned char* data, int length)
{
    LOGFMTD("Send RW image data command");
    return sendRWImage(RW_IMAGE, data, length);
}

// 1B "Db;o;2;" 0D, then the packed erase image
bool wRWEraseImageData(const unsigned char* data, int length)
{
    LOGFMTD("Send RW erase image data command");
    return sendRWImage(RW_ERASE_IMAGE, data, length);
}

// Entering and leaving send the same 16-byte frame and differ only in its mode byte.
bool wRWEnter()
{
    LOGFMTD("Send RW enter command");
    return sendCmd(fsModeCommand(FS_MODE_ENTER));
}

bool wRWLeave()
{
    LOGFMTD("Send RW leave command");
    return sendCmd(fsModeCommand(FS_MODE_LEAVE));
}

// The sender runs while the arguments are evaluated, so the command has been handed to the link
// before awaitAnswer begins. The other wrappers work the same way.
bool wrFeedCard(bool readAnswer, send_card_type_e type)
{
    return awaitAnswer(wFeedCard(type), readAnswer);
}

bool wrSetYMC(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
              dpi_mode_e mode, bool readAnswer)
{
    return awaitAnswer(wSetYMC(x, y, width, height, mode), readAnswer);
}

bool wrSetK(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
            dpi_mode_e mode, bool readAnswer)
{
    return awaitAnswer(wSetK(x, y, width, height, mode), readAnswer);
}

bool wrSetO(unsigned short x, unsigned short y, unsigned short width, unsigned short height,
            dpi_mode_e mode, bool readAnswer)
{
    return awaitAnswer(wSetO(x, y, width, height, mode), readAnswer);
}

bool wrColor(const char* name, unsigned short width, unsigned short height, unsigned short top,
             rbn_type_e rbnType, const unsigned char* colorData, unsigned long sizeofData,
             bool readAnswer, print_type_e printType, print_side_type_e sideType)
{
    return awaitAnswer(
        wColor(name, width, height, top, rbnType, colorData, sizeofData, printType, sideType),
        readAnswer);
}

bool wrReverseCard(bool readAnswer) { return awaitAnswer(wReverseCard(), readAnswer); }

bool wrOutCard(bool readAnswer) { return awaitAnswer(wOutCard(), readAnswer); }

bool wrTransfer(bool readAnswer) { return awaitAnswer(wTransfer(), readAnswer); }

bool wrCardType(card_type_e type, unsigned char mode, bool readAnswer)
{
    return awaitAnswer(wCardType(type, mode), readAnswer);
}

// Of the rewritable-card commands, only entering and leaving have a waiting wrapper; the senders
// for settings and images return without reading a reply.
bool wrRWEnter(bool readAnswer) { return awaitAnswer(wRWEnter(), readAnswer); }

bool wrRWLeave(bool readAnswer) { return awaitAnswer(wRWLeave(), readAnswer); }
