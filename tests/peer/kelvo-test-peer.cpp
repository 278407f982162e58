// kelvo-test-peer: plays the CUPS backend for a filter under test. It reads
// the filter's output on fd 0 and records it, serves side-channel requests on
// fd 4 (CUPS_SC_FD) and answers on the back channel, fd 3 (CUPS_BC_FD), with
// the libcups calls a backend uses.
//
// Every drain request is one exchange. Everything the filter wrote before
// asking is read first (it flushed before the request); then the exchange's
// script decides the drain reply and the answer to the last command: by
// default 8 bytes for an acknowledged command and the next scripted 40-byte
// status for a status query.
//
// Options:
//   --record FILE    the filter's output stream
//   --log FILE       one line per exchange
//   --exchange LINE  the next exchange's script (repeatable)
//   --script FILE    one exchange script per line; '#' starts a comment
//   --default LINE   the script of exchanges past the scripted ones
//   --status HEX     the next status answer (repeatable; the last one repeats)
//   --rw-bytes N     data bytes after a rewritable image command
// Exchange script, words in any order:
//   drain=ok | drain=none (no reply: the filter times out) | drain=N (reply status N)
//   answer=auto | answer=silent | answer=N (the first N bytes of the auto answer)
//   delay=MS         wait before answering
// Without an answer word a drain that gets no reply gets no answer either.

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "StatusAnswer.h"
#include "StreamDecoder.h"

namespace {

using namespace kelvo::test;

constexpr size_t kAckSize = 8;
constexpr unsigned char kAckByte = 0x06;
constexpr double kChannelTimeout = 5.0;

struct Exchange {
    enum class Drain { Ok, Status, None } drain = Drain::Ok;
    int status = CUPS_SC_STATUS_OK;
    enum class Answer { Default, Auto, Silent, Bytes } answer = Answer::Default;
    size_t bytes = 0;
    int delayMs = 0;
};

std::optional<Exchange> parseExchange(const std::string& line)
{
    Exchange ex;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "drain" && value == "ok") {
            ex.drain = Exchange::Drain::Ok;
        } else if (key == "drain" && value == "none") {
            ex.drain = Exchange::Drain::None;
        } else if (key == "drain" && !value.empty()) {
            ex.drain = Exchange::Drain::Status;
            ex.status = std::atoi(value.c_str());
        } else if (key == "answer" && value == "auto") {
            ex.answer = Exchange::Answer::Auto;
        } else if (key == "answer" && value == "silent") {
            ex.answer = Exchange::Answer::Silent;
        } else if (key == "answer" && !value.empty()) {
            ex.answer = Exchange::Answer::Bytes;
            ex.bytes = std::strtoul(value.c_str(), nullptr, 10);
        } else if (key == "delay" && !value.empty()) {
            ex.delayMs = std::atoi(value.c_str());
        } else {
            return std::nullopt;
        }
    }
    if (ex.answer == Exchange::Answer::Default)
        ex.answer = ex.drain == Exchange::Drain::None ? Exchange::Answer::Silent
                                                      : Exchange::Answer::Auto;
    return ex;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

class Peer {
public:
    std::vector<Exchange> script;
    Exchange fallback;
    std::vector<std::vector<unsigned char>> statuses{statusAnswer(kReadyMainStatus)};
    kelvo::decode::DecodeOptions decodeOptions;
    FilePtr record;
    FilePtr log;

    int run()
    {
        fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
        bool outputOpen = true;
        bool sideOpen = true;
        while (outputOpen || sideOpen) {
            pollfd fds[2] = {{outputOpen ? 0 : -1, POLLIN, 0},
                             {sideOpen ? CUPS_SC_FD : -1, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
                return fatal("poll failed");
            if (fds[0].revents != 0)
                outputOpen = readOutput();
            if (fds[1].revents != 0)
                sideOpen = serveSideChannel();
        }
        std::fprintf(log.get(), "end stream=%zu\n", m_stream.size());
        return 0;
    }

private:
    int fatal(const char* what)
    {
        std::fprintf(stderr, "kelvo-test-peer: %s\n", what);
        return 1;
    }

    // Reads what is in the pipe now; false once the filter closed its output.
    bool readOutput()
    {
        unsigned char block[65536];
        for (;;) {
            const ssize_t got = read(0, block, sizeof block);
            if (got == 0)
                return false;
            if (got < 0)
                return errno == EAGAIN || errno == EINTR;
            m_stream.insert(m_stream.end(), block, block + got);
            std::fwrite(block, 1, static_cast<size_t>(got), record.get());
            std::fflush(record.get());
        }
    }

    // False once the filter closed its end of the side channel.
    bool serveSideChannel()
    {
        cups_sc_command_t command;
        cups_sc_status_t status;
        char data[2048];
        int dataLength = sizeof data;
        if (cupsSideChannelRead(&command, &status, data, &dataLength, kChannelTimeout) != 0)
            return false;
        // The filter wrote and flushed everything before asking.
        readOutput();
        ++m_exchanges;
        if (command != CUPS_SC_CMD_DRAIN_OUTPUT) {
            std::fprintf(log.get(), "#%d at=%zu request=%d reply=not-implemented\n", m_exchanges,
                         m_stream.size(), static_cast<int>(command));
            std::fflush(log.get());
            cupsSideChannelWrite(command, CUPS_SC_STATUS_NOT_IMPLEMENTED, nullptr, 0,
                                 kChannelTimeout);
            return true;
        }
        const Exchange& ex = static_cast<size_t>(m_exchanges) <= script.size()
                                 ? script[m_exchanges - 1]
                                 : fallback;
        const std::string last = lastCommand();
        std::string line = "#" + std::to_string(m_exchanges) + " at=" +
                           std::to_string(m_stream.size()) + " last=" + last;
        if (ex.drain == Exchange::Drain::None) {
            line += " drain=none";
        } else {
            const auto reply = ex.drain == Exchange::Drain::Ok
                                   ? CUPS_SC_STATUS_OK
                                   : static_cast<cups_sc_status_t>(ex.status);
            line += ex.drain == Exchange::Drain::Ok ? " drain=ok"
                                                    : " drain=" + std::to_string(ex.status);
            cupsSideChannelWrite(CUPS_SC_CMD_DRAIN_OUTPUT, reply, nullptr, 0, kChannelTimeout);
        }
        if (ex.delayMs > 0) {
            line += " delay=" + std::to_string(ex.delayMs);
            usleep(static_cast<useconds_t>(ex.delayMs) * 1000);
        }
        line += " answer=" + answer(ex, last);
        std::fprintf(log.get(), "%s\n", line.c_str());
        std::fflush(log.get());
        return true;
    }

    std::string lastCommand() const
    {
        const auto decoded = kelvo::decode::decodeStream(m_stream, decodeOptions);
        if (!decoded.ok())
            return "malformed";
        if (decoded.commands.empty())
            return "none";
        return kelvo::decode::opName(decoded.commands.back().op);
    }

    // Writes the answer and returns how it went for the log.
    std::string answer(const Exchange& ex, const std::string& last)
    {
        if (ex.answer == Exchange::Answer::Silent)
            return "none";
        std::vector<unsigned char> bytes(kAckSize, kAckByte);
        if (last == "StatusQuery") {
            bytes = statuses[std::min(m_statusQueries, statuses.size() - 1)];
            ++m_statusQueries;
        }
        if (ex.answer == Exchange::Answer::Bytes)
            bytes.resize(ex.bytes, 0);
        if (bytes.empty())
            return "0";
        if (cupsBackChannelWrite(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                 kChannelTimeout) < 0)
            return "failed";
        return std::to_string(bytes.size());
    }

    std::vector<unsigned char> m_stream;
    int m_exchanges = 0;
    size_t m_statusQueries = 0;
};

int usage(const char* why)
{
    std::fprintf(stderr, "kelvo-test-peer: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    Peer peer;
    bool statusGiven = false;
    std::vector<std::string> lines;
    if (argc % 2 == 0)
        return usage("every option takes a value");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        const std::string value = argv[i + 1];
        if (opt == "--record") {
            peer.record.reset(std::fopen(value.c_str(), "wb"));
        } else if (opt == "--log") {
            peer.log.reset(std::fopen(value.c_str(), "w"));
        } else if (opt == "--exchange") {
            lines.push_back(value);
        } else if (opt == "--script") {
            std::ifstream file(value);
            if (!file)
                return usage("cannot read the script file");
            std::string line;
            while (std::getline(file, line)) {
                line = line.substr(0, line.find('#'));
                if (line.find_first_not_of(" \t\r") != std::string::npos)
                    lines.push_back(line);
            }
        } else if (opt == "--default") {
            const auto ex = parseExchange(value);
            if (!ex)
                return usage("bad --default script");
            peer.fallback = *ex;
        } else if (opt == "--status") {
            auto bytes = fromHex(value);
            if (bytes.empty())
                return usage("bad --status hex");
            if (!statusGiven)
                peer.statuses.clear();
            statusGiven = true;
            peer.statuses.push_back(bytes);
        } else if (opt == "--rw-bytes") {
            peer.decodeOptions.rwImageBytes = std::strtoul(value.c_str(), nullptr, 10);
        } else {
            return usage("unknown option");
        }
    }
    for (const std::string& line : lines) {
        const auto ex = parseExchange(line);
        if (!ex)
            return usage(("bad exchange script: " + line).c_str());
        peer.script.push_back(*ex);
    }
    if (!peer.record)
        peer.record.reset(std::fopen("/dev/null", "wb"));
    if (!peer.log)
        peer.log.reset(fdopen(dup(2), "w"));
    if (!peer.record || !peer.log)
        return usage("cannot open the record or log file");
    return peer.run();
}
