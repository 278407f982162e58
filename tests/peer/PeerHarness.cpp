/*
 * Runs a program and a peer as two child processes joined by a data pipe, a back-channel pipe and
 * a socket pair, and returns how they ended and what they wrote. Both entry points share one
 * routine that creates the channels, forks peer and program, closes the parent's ends and waits
 * for the program before the peer. The children write to files in a temporary folder, which are
 * read once both are gone. The parent's ends must be closed before waiting, or the peer would not
 * see the end of its input.
 */
#include "peer/PeerHarness.h"

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/FilterRunner.h"

namespace kelvo::test {

namespace {

// The peer gets this long after the program ended to read the rest and exit.
constexpr double kPeerGraceSeconds = 30;
// Descriptors are kept above the ones the children are wired to.
constexpr int kFirstHighFd = 10;

// One owned descriptor.
class Fd {
public:
    // -1 stands for no descriptor. Copying is disabled because two owners would close the same
    // number twice, possibly after it had been reused.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }
    // Moves the descriptor above kFirstHighFd, close-on-exec, so that wiring a
    // child with dup2 never overwrites another of the descriptors in use.
    void lift()
    {
        // Returns the lowest free number from 10 upwards. On failure m_fd is untouched and still
        // closed by the destructor.
        const int high = fcntl(m_fd, F_DUPFD_CLOEXEC, kFirstHighFd);
        if (high < 0)
            throw std::runtime_error("fcntl F_DUPFD_CLOEXEC failed");
        close(m_fd);
        m_fd = high;
    }

private:
    int m_fd;
};

// The descriptors cupsd sets up between a filter and its backend.
struct Wiring {
    Fd outputRead, outputWrite; // filter standard output -> peer standard input
    Fd backRead, backWrite;     // back channel: peer fd 3 -> filter fd 3
    Fd sideFilter, sidePeer;    // side channel: socket pair on fd 4 of both

    Wiring()
    {
        int output[2], back[2], side[2];
        if (pipe(output) != 0 || pipe(back) != 0 || socketpair(AF_LOCAL, SOCK_STREAM, 0, side) != 0)
            throw std::runtime_error("cannot create the channels");
        // The two arrays run in parallel, so their order must match; a pipe's element 0 is its
        // read end and element 1 its write end.
        Fd* all[] = {&outputRead, &outputWrite, &backRead, &backWrite, &sideFilter, &sidePeer};
        const int fds[] = {output[0], output[1], back[0], back[1], side[0], side[1]};
        for (int i = 0; i < 6; ++i) {
            all[i]->reset(fds[i]);
            all[i]->lift();
        }
    }

    void closeAll()
    {
        for (Fd* fd : {&outputRead, &outputWrite, &backRead, &backWrite, &sideFilter, &sidePeer})
            fd->reset();
    }
};

// Meant for a child before it runs its body: it ends the process instead of throwing, as an
// exception would travel up into the child's copy of the test runner.
int openOrDie(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        _exit(127);
    }
    return fd;
}

// In a child: standard input, output and error, the back channel on 3 and the
// side channel on 4; every other descriptor closed.
void wireChild(int in, int out, int err, int back, int side)
{
    // Streams 0 to 2 come first because a file just opened by openOrDie may itself sit on 3 or 4,
    // which the two later calls overwrite. The channel ends are at 10 or above and stay intact
    // until copied.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    dup2(back, CUPS_BC_FD);
    dup2(side, CUPS_SC_FD);
    // Close-on-exec is not enough, since a body may run without any exec. A leftover copy of a
    // pipe's write end would keep the reader from seeing the end of its data.
    close_range(CUPS_SC_FD + 1, ~0U, 0);
}

std::vector<std::string> peerArgs(const PeerScript& script, const TempDir& dir)
{
    std::vector<std::string> args = {peerPath(), "--record", dir.file("stream"), "--log",
                                     dir.file("peer.log")};
    // Options are passed for the fields that are set, so an empty script leaves the peer to its
    // own defaults.
    if (!script.scriptFile.empty())
        args.insert(args.end(), {"--script", script.scriptFile});
    for (const std::string& line : script.exchanges)
        args.insert(args.end(), {"--exchange", line});
    if (!script.fallback.empty())
        args.insert(args.end(), {"--default", script.fallback});
    for (const std::string& status : script.statuses)
        args.insert(args.end(), {"--status", status});
    if (script.rwBytes > 0)
        args.insert(args.end(), {"--rw-bytes", std::to_string(script.rwBytes)});
    return args;
}

// Returns only when execv fails; 127 then becomes the child's exit status. The pointers refer to
// the strings in args, which therefore have to outlive the call.
int execArgs(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    return 127;
}

// Starts the peer, then the program (body), and collects both.
PeerRun runWired(const std::function<int()>& body, const PeerJob& job)
{
    TempDir dir;
    Wiring w;
    const std::vector<std::string> args =
        job.printer.empty() ? peerArgs(job.peer, dir) : job.printer;
    const pid_t peer = spawnChild([&] {
        wireChild(w.outputRead.get(), openOrDie("/dev/null", O_WRONLY),
                  openOrDie(dir.file("peer.err"), O_WRONLY | O_CREAT | O_TRUNC), w.backWrite.get(),
                  w.sidePeer.get());
        // Set after the fork, so the variables reach this child but not the test process or the
        // program.
        for (const auto& [name, value] : job.printerEnv)
            setenv(name.c_str(), value.c_str(), 1);
        return execArgs(args);
    });
    const pid_t program = spawnChild([&] {
        wireChild(openOrDie(job.stdinFile.empty() ? "/dev/null" : job.stdinFile, O_RDONLY),
                  w.outputWrite.get(), openOrDie(dir.file("err"), O_WRONLY | O_CREAT | O_TRUNC),
                  w.backRead.get(), w.sideFilter.get());
        for (const auto& [name, value] : job.env)
            setenv(name.c_str(), value.c_str(), 1);
        return body();
    });
    // Both children hold their copies by now. If the parent kept outputWrite, the peer would wait
    // for more input after the program had ended.
    w.closeAll();

    PeerRun run;
    const ChildResult programResult = waitChild(program, job.timeoutSeconds);
    run.exitStatus = programResult.exitStatus;
    run.timedOut = programResult.timedOut;
    // The peer's time starts once the program has been collected, so a slow program does not use
    // it up.
    const ChildResult peerResult = waitChild(peer, kPeerGraceSeconds);
    // A peer killed after the grace period gives "peer ended with status -9", placed ahead of its
    // own error output.
    if (peerResult.timedOut || peerResult.exitStatus != 0)
        run.peerErr = "peer ended with status " + std::to_string(peerResult.exitStatus) + "\n";
    run.stream = readFile(dir.file("stream"));
    run.peerLog = readFile(dir.file("peer.log"));
    run.err = readFile(dir.file("err"));
    run.peerErr += readFile(dir.file("peer.err"));
    return run;
}

} // namespace

std::vector<std::string> PeerRun::exchanges() const
{
    std::vector<std::string> lines;
    std::istringstream in(peerLog);
    std::string line;
    // Lines of the peer's log that do not start with '#' are left out.
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '#')
            lines.push_back(line);
    return lines;
}

PeerRun runProgramWithPeer(const std::vector<std::string>& argv, const PeerJob& job)
{
    return runWired([&] { return execArgs(argv); }, job);
}

PeerRun runChildWithPeer(const std::function<bool()>& body, const PeerJob& job)
{
    return runWired(
        [&] {
            // The body runs without exec, so this setting holds for it: writing to a peer that has
            // gone fails with EPIPE instead of killing the child.
            signal(SIGPIPE, SIG_IGN);
            return body() ? 0 : 1;
        },
        job);
}

pid_t spawnChild(const std::function<int()>& child)
{
    // Text still buffered at the fork would exist in both processes and be printed twice, as the
    // child flushes its standard output too.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int status = child();
        // _exit does not flush stdio buffers, so without this call the child's last output would
        // be lost.
        std::fflush(stdout);
        _exit(status);
    }
    return pid;
}

ChildResult waitChild(pid_t pid, double timeoutSeconds)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(timeoutSeconds);
    ChildResult result;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child is still running, so the deadline can be
    // checked about every 5 milliseconds.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (clock::now() >= deadline) {
            // SIGKILL cannot be caught or ignored, so the blocking wait that follows can collect
            // the child and leaves no zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A signal is reported as a negative number, so a segmentation fault gives -11 and cannot be
    // confused with an exit status of 0 to 255.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

ChildResult forkAndWait(const std::function<int()>& child, double timeoutSeconds)
{
    return waitChild(spawnChild(child), timeoutSeconds);
}

std::string peerPath() { return KELVO_PEER_PATH; }

} // namespace kelvo::test
