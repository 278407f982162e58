#pragma once
// Runs a program as a child with some variables added to the environment and
// collects what it wrote.

#include <map>
#include <string>
#include <vector>

namespace kelvo::test {

struct ProgramRun {
    int exitStatus = -1; // exit code, or -1 when it did not end normally
    std::string output;  // standard output and error together
};

ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env = {});

} // namespace kelvo::test
