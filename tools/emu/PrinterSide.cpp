/*
 * Plays the printer's side of a CUPS backend for one filter. The loop gathers the filter's output
 * into the stream and waits for requests on the side channel; a drain request is the moment when
 * the last command is named and answered on the back channel. The script decides how each request
 * is played, and fallback takes over when it runs out. The loop ends when both channels are
 * closed, when stop is set, or when no request comes within the grace time after the output
 * closed.
 */
#include "PrinterSide.h"

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::printer {

namespace {

constexpr double kChannelTimeout = 5.0;
constexpr int kStopCheckMs = 200;

} // namespace

bool PrinterSide::run(int inputFd)
{
    // readOutput reads until the pipe is empty; on a blocking descriptor its last read would hang
    // and side channel requests would go unserved.
    fcntl(inputFd, F_SETFL, fcntl(inputFd, F_GETFL) | O_NONBLOCK);
    bool outputOpen = true;
    bool sideOpen = true;
    while (outputOpen || sideOpen) {
        if (stop != nullptr && *stop != 0)
            break;
        // poll ignores a negative descriptor, so a closed channel drops out while the other keeps
        // its place in the array.
        pollfd fds[2] = {{outputOpen ? inputFd : -1, POLLIN, 0},
                         {sideOpen ? CUPS_SC_FD : -1, POLLIN, 0}};
        // A stop signal may come just before the wait: look at the flag now and then.
        const int timeout = !outputOpen ? sideGraceMs : stop != nullptr ? kStopCheckMs : -1;
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready < 0)
            continue;
        // With the output open this is only the moment to look at stop again. With it closed, the
        // grace time has passed and no late request is expected.
        if (ready == 0) {
            if (outputOpen)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            outputOpen = readOutput(inputFd);
        if (fds[1].revents != 0)
            sideOpen = serveSideChannel(inputFd);
    }
    logLine("end stream=" + std::to_string(stream().size()));
    return true;
}

// Reads what is in the pipe now; false once the filter closed its output.
bool PrinterSide::readOutput(int inputFd)
{
    unsigned char block[65536];
    for (;;) {
        const ssize_t got = read(inputFd, block, sizeof block);
        if (got == 0)
            return false;
        // An empty pipe or a signal leaves the output open for the next poll; other errors count
        // as closed.
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        receive(block, static_cast<size_t>(got));
        if (record) {
            std::fwrite(block, 1, static_cast<size_t>(got), record.get());
            std::fflush(record.get());
        }
    }
}

// False once the filter closed its end of the side channel.
bool PrinterSide::serveSideChannel(int inputFd)
{
    cups_sc_command_t command;
    cups_sc_status_t status;
    char data[2048];
    int dataLength = sizeof data;
    if (cupsSideChannelRead(&command, &status, data, &dataLength, kChannelTimeout) != 0)
        return false;
    // The filter wrote and flushed everything before asking.
    readOutput(inputFd);
    ++m_exchanges;
    if (command != CUPS_SC_CMD_DRAIN_OUTPUT) {
        logLine("#" + std::to_string(m_exchanges) + " at=" + std::to_string(stream().size()) +
                " request=" + std::to_string(static_cast<int>(command)) + " reply=not-implemented");
        cupsSideChannelWrite(command, CUPS_SC_STATUS_NOT_IMPLEMENTED, nullptr, 0, kChannelTimeout);
        return true;
    }
    const Exchange& ex =
        static_cast<size_t>(m_exchanges) <= script.size() ? script[m_exchanges - 1] : fallback;
    const std::string last = lastCommand();
    std::string line = "#" + std::to_string(m_exchanges) +
                       " at=" + std::to_string(stream().size()) + " last=" + last;
    if (ex.drain == Exchange::Drain::None) {
        line += " drain=none";
    } else {
        const auto reply = ex.drain == Exchange::Drain::Ok
                               ? CUPS_SC_STATUS_OK
                               : static_cast<cups_sc_status_t>(ex.status);
        line +=
            ex.drain == Exchange::Drain::Ok ? " drain=ok" : " drain=" + std::to_string(ex.status);
        // The reply goes out before the delay and the answer, so the filter can leave its drain
        // wait and start reading the back channel. Without a reply the delay and the answer still
        // follow.
        cupsSideChannelWrite(CUPS_SC_CMD_DRAIN_OUTPUT, reply, nullptr, 0, kChannelTimeout);
    }
    if (ex.delayMs > 0) {
        line += " delay=" + std::to_string(ex.delayMs);
        // Nothing is read and stop is not looked at during this sleep.
        usleep(static_cast<useconds_t>(ex.delayMs) * 1000);
    }
    line += " answer=" + sendAnswer(ex, last);
    logLine(line);
    return true;
}

// Writes the answer and returns how it went for the log.
std::string PrinterSide::sendAnswer(const Exchange& ex, const std::string& last)
{
    const auto bytes = answer(ex, last);
    if (!bytes)
        return "none";
    // An empty answer is logged as 0 to tell it from "none", the printer that stays silent;
    // neither writes to the back channel.
    if (bytes->empty())
        return "0";
    if (cupsBackChannelWrite(reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                             kChannelTimeout) < 0)
        return "failed";
    return std::to_string(bytes->size());
}

void PrinterSide::logLine(const std::string& line)
{
    if (!log)
        return;
    std::fprintf(log.get(), "%s\n", line.c_str());
    // Flushed per line, so the log is complete up to the last exchange even if the process is
    // killed.
    std::fflush(log.get());
}

} // namespace kelvo::printer
