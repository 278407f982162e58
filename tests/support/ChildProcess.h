#pragma once
// Runs a program as a child with some variables added to the environment and
// collects what it wrote.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kelvo::test {

struct ProgramRun {
    int exitStatus = -1; // exit code, or -1 when it did not end normally
    std::string output;  // standard output, with standard error unless kept apart
    std::string err;     // standard error when kept apart
    bool timedOut = false;
};

struct ProgramOptions {
    std::map<std::string, std::string> env; // variables added to the environment
    bool errApart = false;                  // standard error into ProgramRun::err
    double timeoutSeconds = 600;            // then SIGKILL, and timedOut is set
};

// Standard input is /dev/null; argv[0] is searched in PATH.
ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options);
ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env = {});

// Ends a server the test started: SIGTERM, up to 10 seconds to go, then
// SIGKILL. Sets pid to -1; does nothing when it is not positive.
void stopChild(pid_t& pid);

} // namespace kelvo::test
