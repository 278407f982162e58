/*
 * Starts the filter with a prepared environment and records what it did, with helpers for the
 * files and texts around such a run. runFilter forks the filter, gathers both output pipes while
 * it watches the log and the clock, then takes the write count, the exit status and the log, in
 * that order. The PPD helpers write changed copies into a test's folder, and the line helpers
 * split the collected standard error into spooler messages and the rest. readFile serves them all,
 * for PPDs, logs and /proc alike.
 */
#include "support/FilterRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::test {

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelvo-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string filterPath() { return std::string(KELVO_BUILD_DIR) + "/rastertokelvo"; }

std::string ppdPath(const std::string& model)
{
    return std::string(KELVO_BUILD_DIR) + "/ppd/" + model + ".ppd";
}

std::string buildDataDir() { return std::string(KELVO_BUILD_DIR) + "/kelvo-test-data/"; }

// A path that does not exist gives an empty string, which lets runFilter look into a log before
// the filter has made it.
std::string readFile(const std::string& path)
{
    // A FIFO planted by a test would block the reader.
    if (!std::filesystem::is_regular_file(path))
        return "";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Copies up to end of file without asking for the size, since files in /proc report 0 bytes
    // yet have content.
    s << in.rdbuf();
    return s.str();
}

// Matches do not overlap, as the search resumes behind the last one: "aa" occurs once in "aaa".
size_t countOf(const std::string& haystack, const std::string& text)
{
    size_t n = 0;
    for (size_t pos = haystack.find(text); pos != std::string::npos;
         pos = haystack.find(text, pos + text.size()))
        ++n;
    return n;
}

namespace {

std::string writeCopy(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

// Finds the first place where choice occurs and replaces what stands between the next two quotes.
// With choice "*Rbn YMCK/" the line *Rbn YMCK/Colour: "old" keeps its quotes and gets code in
// place of old.
std::string ppdWithCode(const TempDir& dir, const std::string& model, const std::string& choice,
                        const std::string& code)
{
    std::string text = readFile(ppdPath(model));
    const size_t at = text.find(choice);
    const size_t open = text.find('"', at);
    const size_t close = text.find('"', open + 1);
    text.replace(open + 1, close - open - 1, code);
    return writeCopy(dir.file(model + "-custom.ppd"), text);
}

std::string ppdWithOption(const TempDir& dir, const std::string& model, const std::string& block)
{
    return writeCopy(dir.file(model + "-extra.ppd"), readFile(ppdPath(model)) + block);
}

namespace {

bool isSpoolerLine(const std::string& line)
{
    // rfind from position 0 can match at the start alone, so a prefix further inside a line does
    // not count.
    for (const char* prefix : {"ERROR: ", "WARNING: ", "INFO: ", "STATE: ", "PAGE: "}) {
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// Splits err at line feeds (a last line without one counts too) and keeps the
// lines for which keep is true, line feeds included.
template <typename Keep> std::string keepLines(const std::string& err, Keep keep)
{
    std::string kept;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // Puts end behind the line feed. "a\nb" gives "a\n" with end 2, then "b" with end 3, the
        // size of the text.
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(start, end - start);
        if (keep(line))
            kept += line;
        start = end;
    }
    return kept;
}

} // namespace

std::string spoolerLines(const std::string& err) { return keepLines(err, isSpoolerLine); }

std::string withoutSpoolerLines(const std::string& err)
{
    return keepLines(err, [](const std::string& line) { return !isSpoolerLine(line); });
}

std::string spoolerLines(const std::string& err, const std::string& prefix)
{
    return keepLines(err, [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

namespace {

// Reads once per call, after poll has reported the pipe: these pipes block, so a second read could
// hang on an empty one. What is left is reported by the next poll.
void drain(int fd, std::string& into, bool& open)
{
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0)
        into.append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;
}

// The "syscw" line of /proc/PID/io, or -1.
long writeCallsOf(pid_t pid)
{
    std::istringstream io(readFile("/proc/" + std::to_string(pid) + "/io"));
    std::string name;
    long value = 0;
    // The file holds pairs of a name and a number, so a failed read ends the loop; an unreadable
    // file gives no pairs and so -1.
    while (io >> name >> value)
        if (name == "syscw:")
            return value;
    return -1;
}

} // namespace

FilterRun runFilter(const FilterOptions& o)
{
    FilterRun run;
    std::vector<std::string> args = {filterPath()};
    if (o.args.empty())
        args.insert(args.end(), {"1", "user", "title", "1", ""});
    else
        args.insert(args.end(), o.args.begin(), o.args.end());

    // The -1 entries mark the input pipe as unused for the tests on it further down.
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (o.holdStdinUntilSigterm && pipe2(inPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid == 0) {
        // A held pipe wins over an open descriptor, and that over a file.
        int in = o.holdStdinUntilSigterm ? inPipe[0]
                 : o.stdinFd >= 0
                     ? o.stdinFd
                     : open(o.stdinFile.empty() ? "/dev/null" : o.stdinFile.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (o.ppd.empty())
            unsetenv("PPD");
        else
            setenv("PPD", o.ppd.c_str(), 1);
        setenv("KELVO_LOG_DIR", o.logDir.c_str(), 1);
        setenv("KELVO_DATA_DIR", o.dataDir.empty() ? buildDataDir().c_str() : o.dataDir.c_str(), 1);
        // Set after PPD and the KELVO variables, so a test can override those here too.
        for (const auto& [k, v] : o.env)
            setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    // With the read end left to the filter alone, a write after the filter has ended fails instead
    // of filling a pipe no one empties.
    if (inPipe[0] >= 0)
        close(inPipe[0]);

    const std::string logFile = o.logDir + "/cp.log";
    auto start = std::chrono::steady_clock::now();
    // Without a log text to wait for, the signal counts as sent and the log is not polled.
    bool outOpen = true, errOpen = true, termSent = o.sigtermAfterLogLine.empty();
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        // Waits at most 20 ms, so the log and the timeout are checked while the filter is silent.
        poll(fds, 2, 20);
        // POLLHUP can come without POLLIN once the writer is gone; the read it leads to returns 0
        // and marks the pipe as ended.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)))
            drain(outPipe[0], run.out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)))
            drain(errPipe[0], run.err, errOpen);
        if (!termSent && readFile(logFile).find(o.sigtermAfterLogLine) != std::string::npos) {
            kill(pid, SIGTERM);
            termSent = true;
            if (inPipe[1] >= 0) {
                std::string bytes = readFile(o.stdinFile);
                // Otherwise writing to a filter that has already ended would kill the test
                // process; now write returns -1 and the loop stops.
                signal(SIGPIPE, SIG_IGN);
                for (size_t done = 0; done < bytes.size();) {
                    ssize_t n = write(inPipe[1], bytes.data() + done, bytes.size() - done);
                    if (n <= 0)
                        break;
                    done += static_cast<size_t>(n);
                }
                // Gives the filter its end of file; the -1 keeps the cleanup below from closing
                // the descriptor twice.
                close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > o.timeoutSeconds) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    if (inPipe[1] >= 0)
        close(inPipe[1]);
    // The ended process keeps its counts until it is reaped.
    siginfo_t ended {};
    // WNOWAIT leaves the process waitable, so the waitpid below still gets its status.
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) == 0)
        run.writeCalls = writeCallsOf(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    // A run stopped by the timeout's SIGKILL gives -9.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    run.log = readFile(logFile);
    return run;
}

} // namespace kelvo::test
