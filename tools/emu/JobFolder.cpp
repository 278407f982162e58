/*
 * Checks the job root, makes a new folder in it for each job and creates the files inside. The
 * calls belong in that order: makeJobFolder and createJobFile do not repeat the checks on the
 * root. Folders and files are made by calls that fail on an existing name, so nothing already
 * there is reused.
 */
#include "JobFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvo::printer {

namespace {

constexpr int kMaxFolderTries = 100;
constexpr size_t kMaxJobIdDigits = 10;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

} // namespace

std::string checkJobRoot(const std::string& root)
{
    if (root.empty() || root[0] != '/')
        return "\"" + root + "\" is not an absolute path";
    std::string path = root;
    // realpath returns no trailing slash, so "/srv/jobs/" must lose its own before the comparison
    // below. The root directory "/" keeps its single one.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::unique_ptr<char, FreeDeleter> real(realpath(path.c_str(), nullptr));
    if (!real)
        return path + ": " + std::strerror(errno);
    if (path != real.get())
        return path + " is reached through a symbolic link or a relative step (it is " +
               real.get() + ")";
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return path + " is not a directory";
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return path + " belongs to another user";
    // Mode 0755 passes, while 0775 has the group write bit and is refused.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return path + " can be written by group or others";
    return "";
}

std::optional<std::string> makeJobFolder(const std::string& root, const std::string& jobId,
                                         std::string& error)
{
    // With digits only, the id cannot bring a slash or dots into the path.
    if (jobId.empty() || jobId.size() > kMaxJobIdDigits ||
        jobId.find_first_not_of("0123456789") != std::string::npos) {
        error = "job id \"" + jobId + "\" is not a number";
        return std::nullopt;
    }
    const std::string base = root + (root.back() == '/' ? "" : "/") + "job-" + jobId;
    for (int n = 1; n <= kMaxFolderTries; ++n) {
        const std::string path = n == 1 ? base : base + "-" + std::to_string(n);
        // mkdir both tests and takes the name in one step, so two processes cannot get the same
        // folder. For job 7 the names run job-7, job-7-2 up to job-7-100; an error other than a
        // taken name ends the search at once.
        if (mkdir(path.c_str(), 0750) == 0)
            return path;
        if (errno != EEXIST) {
            error = path + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
    error = base + ": every folder name is taken";
    return std::nullopt;
}

FilePtr createJobFile(const std::string& folder, const char* name, const char* mode)
{
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0)
        return nullptr;
    FilePtr file(fdopen(fd, mode));
    // Once fdopen succeeds, the FILE owns the descriptor and fclose closes it; after a failure it
    // must be closed here.
    if (!file)
        close(fd);
    return file;
}

} // namespace kelvo::printer
