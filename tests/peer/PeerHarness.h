#pragma once
// Runs a program, or test code in a forked child, wired to kelvo-test-peer the
// way cupsd wires a filter to its backend: the program's standard output goes
// to the peer, fd 3 is the read end of the back-channel pipe, fd 4 one end of
// the side-channel socket pair.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "StatusAnswer.h"

namespace kelvo::test {

// The status answers the tests script, from the printer side.
using namespace kelvo::printer;

struct PeerScript {
    std::string scriptFile;             // exchange scripts, one per line, used first
    std::vector<std::string> exchanges; // one script per drain request, in order
    std::string fallback;               // for requests past the list ("" = drain=ok)
    std::vector<std::string> statuses;  // hex answers to successive status queries
    size_t rwBytes = 0;                 // data after a rewritable image command (0 = default)
};

struct PeerJob {
    PeerScript peer;
    // Another program in the printer's place (argv, argv[0] its path), wired
    // the same way, with these variables set; its standard error is peerErr.
    std::vector<std::string> printer;
    std::map<std::string, std::string> printerEnv;
    std::map<std::string, std::string> env; // set for the program
    std::string stdinFile;                  // the program's standard input ("" = /dev/null)
    double timeoutSeconds = 60;
};

struct PeerRun {
    int exitStatus = -1; // exit code, or -signal when killed by one
    bool timedOut = false;
    std::string stream;  // everything the program wrote to standard output
    std::string peerLog; // one line per exchange, then "end stream=N"
    std::string err;     // the program's standard error
    std::string peerErr;

    // The exchange lines of the peer's log ("#1 at=16 last=FeedCard drain=ok answer=8").
    std::vector<std::string> exchanges() const;
};

// The real filter, or any program: argv[0] is its path.
PeerRun runProgramWithPeer(const std::vector<std::string>& argv, const PeerJob& job);
// Test code in a forked child with SIGPIPE ignored, as in the filter; its
// result is the exit status (true = 0, false = 1). Details go to stderr.
PeerRun runChildWithPeer(const std::function<bool()>& body, const PeerJob& job);

struct ChildResult {
    int exitStatus = -1; // exit code, or -signal
    bool timedOut = false;
};

// Forks; the child runs `child` and exits with its result (stdout flushed).
pid_t spawnChild(const std::function<int()>& child);
// Waits for a child; after timeoutSeconds it is killed and reported timed out.
ChildResult waitChild(pid_t pid, double timeoutSeconds);
ChildResult forkAndWait(const std::function<int()>& child, double timeoutSeconds);

std::string peerPath();

} // namespace kelvo::test
