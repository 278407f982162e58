#pragma once
// Runs the real rastertokelvo binary as a child process, as the spooler would.

#include <map>
#include <string>
#include <vector>

namespace kelvo::test {

// A fresh folder under /tmp, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct FilterRun {
    int exitStatus = -1; // exit code, or -signal when killed by one
    std::string out;     // everything written to standard output
    std::string err;     // everything written to standard error
    std::string log;     // the log file after the run
    bool timedOut = false;
    // The write calls the filter made (standard output and error, its log),
    // as the kernel counted them; -1 when unknown.
    long writeCalls = -1;
};

struct FilterOptions {
    std::vector<std::string> args;          // argv[1..]; default: 1 user title 1 ""
    std::string stdinFile;                  // raster on standard input ("" = /dev/null)
    int stdinFd = -1;                       // or this open descriptor, shared with the test
    std::string ppd;                        // value of PPD ("" = unset)
    std::string logDir;                     // KELVO_LOG_DIR (required)
    std::string dataDir;                    // KELVO_DATA_DIR ("" = the build tree's data)
    std::map<std::string, std::string> env; // further variables
    // Send SIGTERM once the log holds this text ("" = never).
    std::string sigtermAfterLogLine;
    // Standard input is a pipe that stays empty until SIGTERM was sent; then
    // stdinFile's bytes follow and the pipe closes.
    bool holdStdinUntilSigterm = false;
    double timeoutSeconds = 60;
};

std::string filterPath();
std::string ppdPath(const std::string& model); // "k210c", "k210rw", "q452", "vu5820"
// The tests' data folders: the installed masks with a colour-shifting printer
// profile (the installed one is neutral).
std::string buildDataDir();
std::string readFile(const std::string& path);

FilterRun runFilter(const FilterOptions& options);

// Number of times text occurs in haystack.
size_t countOf(const std::string& haystack, const std::string& text);

// A copy of a bundled PPD in dir in which one choice ("*Rbn YMCK/") carries
// another code text, and one with an option block added at its end.
std::string ppdWithCode(const TempDir& dir, const std::string& model, const std::string& choice,
                        const std::string& code);
std::string ppdWithOption(const TempDir& dir, const std::string& model, const std::string& block);

// The lines of a filter's standard error that speak to the spooler ("ERROR: ...",
// "WARNING: ...", "INFO: ...", "STATE: ...", "PAGE: ..."), each ending in a
// line feed, and everything else on it.
std::string spoolerLines(const std::string& err);
std::string withoutSpoolerLines(const std::string& err);
// Only the lines of spoolerLines that start with prefix ("ERROR: ").
std::string spoolerLines(const std::string& err, const std::string& prefix);

} // namespace kelvo::test
