// kelvo-test-peer: plays the CUPS backend for a filter under test. It reads
// the filter's output on fd 0 and records it, serves side-channel requests on
// fd 4 (CUPS_SC_FD) and answers on the back channel, fd 3 (CUPS_BC_FD), the
// way the printer does (PrinterSide), each drain request by its script.
//
// Options:
//   --record FILE    the filter's output stream
//   --log FILE       one line per exchange
//   --exchange LINE  the next exchange's script (repeatable; see Exchange.h)
//   --script FILE    one exchange script per line; '#' starts a comment
//   --default LINE   the script of exchanges past the scripted ones
//   --status HEX     the next status answer (repeatable; the last one repeats)
//   --rw-bytes N     data bytes after a rewritable image command

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Exchange.h"
#include "PrinterSide.h"
#include "StatusAnswer.h"

namespace {

using namespace kelvo::printer;

int usage(const char* why)
{
    std::fprintf(stderr, "kelvo-test-peer: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    PrinterSide peer;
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
    if (!peer.run(0))
        return usage("poll failed");
    return 0;
}
