#pragma once
// Where the emulator keeps its jobs: one folder per job under a root the
// administrator chooses. The root must be an absolute path without symbolic
// links to a directory owned by the emulator's user (or root) that neither
// group nor others can write, so that nobody else can place or swap files
// in it.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace kelvo::printer {

// Empty when the root is fit for jobs; otherwise why not.
std::string checkJobRoot(const std::string& root);

// Creates <root>/job-<id> (job-<id>-2 and on when taken), mode 0750, and
// returns its path; the job id must be a number.
std::optional<std::string> makeJobFolder(const std::string& root, const std::string& jobId,
                                         std::string& error);

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A new file of a job folder, never one that was there (nor a link to one).
FilePtr createJobFile(const std::string& folder, const char* name, const char* mode);

} // namespace kelvo::printer
