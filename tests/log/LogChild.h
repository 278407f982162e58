#pragma once
// The log manager is a process-wide object started once, so every test that
// starts it does so in a forked child with a manager of its own.

#include <functional>
#include <string>
#include <vector>

namespace kelvo::test {

// Runs body in a child process; its exit status (body's result), or 128 +
// the signal that ended it. The child is killed after 20 seconds.
int runInChild(const std::function<int()>& body);

// In a child: points the main logger at folder with the name "cp" and starts
// it under umask 022, as the job driver does.
bool startMainLogger(const std::string& folder);

// The lines of a log, each with its CR LF; a rest without CR LF is a line too.
std::vector<std::string> logLines(const std::string& log);

} // namespace kelvo::test
