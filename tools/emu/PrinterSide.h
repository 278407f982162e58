#pragma once
// The printer's side of a filter's link, played the way a CUPS backend plays
// it with the libcups calls: it reads the filter's output from a descriptor
// and records it, serves side-channel requests on fd 4 (CUPS_SC_FD) and
// answers on the back channel, fd 3 (CUPS_BC_FD).
//
// Every drain request is one exchange. Everything the filter wrote before
// asking is read first (it flushed before the request); then the exchange's
// script decides the drain reply, and the printer's replies the answer to the
// last command.

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Exchange.h"
#include "JobFolder.h"
#include "PrinterReplies.h"

namespace kelvo::printer {

class PrinterSide : public PrinterReplies {
public:
    std::vector<Exchange> script; // one per drain request, in order
    Exchange fallback;            // for the requests past the script
    FilePtr record;               // the stream as it arrives (may stay null)
    FilePtr log;                  // one line per exchange, then "end stream=N" (may stay null)
    // Once the output has ended, how long to wait for the side channel to
    // close (negative: for ever, as long as the filter keeps it open).
    int sideGraceMs = -1;
    // Set by a signal handler to end the service early (may stay null).
    const volatile std::sig_atomic_t* stop = nullptr;

    // Serves until the output on inputFd has ended and the side channel is
    // closed (or idle for sideGraceMs). False when the wait itself failed.
    bool run(int inputFd);

    int exchanges() const { return m_exchanges; }

private:
    bool readOutput(int inputFd);
    bool serveSideChannel(int inputFd);
    std::string sendAnswer(const Exchange& ex, const std::string& last);
    void logLine(const std::string& line);

    int m_exchanges = 0;
};

} // namespace kelvo::printer
