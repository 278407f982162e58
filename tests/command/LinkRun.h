#pragma once
// Test code run in a child wired to kelvo-test-peer, with the filter's logger
// writing to a fresh folder.

#include <functional>
#include <string>

#include "Command/PrinterLink.h"
#include "command/TestBytes.h"
#include "peer/PeerHarness.h"
#include "support/FilterRunner.h"

namespace kelvo::test {

struct LoggedRun {
    PeerRun run;
    std::string log; // cp.log of the child
};

inline LoggedRun runLogged(const std::function<bool()>& body, PeerJob job = {})
{
    TempDir logDir;
    job.env["KELVO_LOG_DIR"] = logDir.path();
    if (job.timeoutSeconds > 40)
        job.timeoutSeconds = 40;
    PeerRun run = runChildWithPeer(
        [&] {
            startLog(logDir.path());
            const bool ok = body();
            // What the link keeps back leaves as the filter's does at its end.
            CurrentPrinterLink().Flush();
            return ok;
        },
        job);
    return {run, readFile(logDir.file("cp.log"))};
}

// A job whose peer follows these exchange scripts.
inline PeerJob peerJob(std::vector<std::string> exchanges,
                       std::vector<std::vector<unsigned char>> statuses = {})
{
    PeerJob job;
    job.peer.exchanges = std::move(exchanges);
    for (const auto& status : statuses)
        job.peer.statuses.push_back(toHex(status));
    return job;
}

} // namespace kelvo::test
