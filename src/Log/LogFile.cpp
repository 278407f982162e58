#include "Log/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A descriptor of the log folder, closed at scope end.
class FolderHandle {
public:
    // Refuses a symlink in place of the folder.
    explicit FolderHandle(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return m_fd; }

    // Another local user must neither have planted the folder nor be able to
    // put a file or link into it.
    bool isSafe() const
    {
        struct stat st;
        if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        if (st.st_uid != geteuid() && st.st_uid != 0)
            return false;
        return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

private:
    int m_fd;
};

// Folder part of a file name without trailing slashes (a trailing slash
// would make the folder's own symlink be followed).
std::string folderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos)
        return ".";
    std::string folder = fileName.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? "/" : folder;
}

std::string baseOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

LogFile::~LogFile() { close(); }

bool LogFile::openAppend(const std::string& fileName)
{
    if (!open(fileName, O_APPEND))
        return false;
    const off_t start = lseek(m_fd, 0, SEEK_CUR);
    if (start < 0 || lseek(m_fd, 0, SEEK_END) < 0 || lseek(m_fd, start, SEEK_SET) < 0) {
        close();
        return false;
    }
    return true;
}

bool LogFile::openTruncate(const std::string& fileName) { return open(fileName, O_TRUNC); }

bool LogFile::open(const std::string& fileName, int flags)
{
    close();
    // Opened relative to the checked folder, so the folder cannot be swapped
    // between the check and the open.
    FolderHandle folder(folderOf(fileName));
    if (!folder.isSafe())
        return false;
    // Without O_NONBLOCK a FIFO planted as the log file would hold the open
    // until someone reads it; only a regular file is kept.
    m_fd = openat(folder.fd(), baseOf(fileName).c_str(),
                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | flags, 0666);
    if (m_fd < 0)
        return false;
    struct stat st;
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    const int status = fcntl(m_fd, F_GETFL);
    if (status < 0 || fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        close();
        return false;
    }
    return true;
}

bool LogFile::write(const char* data, size_t length)
{
    if (m_fd < 0)
        return false;
    while (length > 0) {
        const ssize_t n = ::write(m_fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            close();
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The data and the file size it needs; the other attributes are synced at close.
void LogFile::sync()
{
    if (m_fd >= 0)
        fdatasync(m_fd);
}

void LogFile::close()
{
    if (m_fd < 0)
        return;
    fsync(m_fd);
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
    fsync(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

std::string logFileProblem(const std::string& fileName)
{
    LogFile file;
    if (file.openAppend(fileName))
        return "";
    const int openError = errno;
    const std::string folder = folderOf(fileName);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0)
        return "the folder cannot be created: " + std::string(std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return "the folder is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return "it is owned by user " + std::to_string(st.st_uid) +
               ", neither the spooler's user nor root";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "group or others can write to it";
    if (openError == ELOOP)
        return "the log file is a symbolic link";
    // A FIFO or device planted in place of the file.
    struct stat planted;
    if (lstat(fileName.c_str(), &planted) == 0 && !S_ISREG(planted.st_mode))
        return "the log file is not a regular file";
    return "the log file cannot be opened: " + std::string(std::strerror(openError));
}
