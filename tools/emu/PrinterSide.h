#pragma once
// The printer's side of a filter's link, played the way a CUPS backend plays
// it with the libcups calls: it reads the filter's output from a descriptor
// and records it, serves side-channel requests on fd 4 (CUPS_SC_FD) and
// answers on the back channel, fd 3 (CUPS_BC_FD).
//
// Every drain request is one exchange. Everything the filter wrote before
// asking is read first (it flushed before the request); then the exchange's
// script decides the drain reply and the answer to the last command: by
// default 8 bytes for an acknowledged command and the next 40-byte status
// for a status query.

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exchange.h"
#include "StatusAnswer.h"
#include "StreamDecoder.h"

namespace kelvo::printer {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

class PrinterSide {
public:
    std::vector<Exchange> script;  // one per drain request, in order
    Exchange fallback;             // for the requests past the script
    // Answers to successive status queries; the last one repeats.
    std::vector<std::vector<unsigned char>> statuses{statusAnswer(kReadyMainStatus)};
    decode::DecodeOptions decodeOptions;
    FilePtr record;  // the stream as it arrives (may stay null)
    FilePtr log;     // one line per exchange, then "end stream=N" (may stay null)
    // Bytes of the answer to an acknowledged command (the printer sends 8).
    size_t ackSize = 8;
    // Once the output has ended, how long to wait for the side channel to
    // close (negative: for ever, as long as the filter keeps it open).
    int sideGraceMs = -1;
    // Set by a signal handler to end the service early (may stay null).
    const volatile std::sig_atomic_t* stop = nullptr;
    // Told of every status answer sent.
    std::function<void(const std::vector<unsigned char>& status)> onStatus;

    // Serves until the output on inputFd has ended and the side channel is
    // closed (or idle for sideGraceMs). False when the wait itself failed.
    bool run(int inputFd);

    const std::vector<unsigned char>& stream() const { return m_stream; }
    int exchanges() const { return m_exchanges; }
    size_t statusQueries() const { return m_statusQueries; }

private:
    bool readOutput(int inputFd);
    bool serveSideChannel(int inputFd);
    std::string lastCommand() const;
    std::string answer(const Exchange& ex, const std::string& last);
    void logLine(const std::string& line);

    std::vector<unsigned char> m_stream;
    int m_exchanges = 0;
    size_t m_statusQueries = 0;
};

} // namespace kelvo::printer
