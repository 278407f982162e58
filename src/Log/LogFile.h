#pragma once

#include <string>

// The descriptor of a log file. The log folder may sit under a world-writable
// directory, so a file is opened only if its folder is a real directory (not a
// symlink) owned by us or root that neither group nor others can write, and
// never through a symlink; created files get mode 0666 under the umask.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens fileName for appending, creating it; false also when its size
    // cannot be read (not a seekable file).
    bool openAppend(const std::string& fileName);
    // Opens fileName emptied, creating it.
    bool openTruncate(const std::string& fileName);
    bool isOpen() const { return m_fd >= 0; }
    // Writes the whole line; a write that fails (a full disk) loses the rest
    // of the line, closes the file and returns false, with Error() telling why.
    bool write(const char* data, size_t length);
    int Error() const { return m_error; }
    // Puts what was written on disk; nothing if closed.
    void sync();
    // Syncs, drops the file's cached pages, syncs again and closes; nothing if closed.
    void close();

private:
    bool open(const std::string& fileName, int flags);

    int m_fd = -1;
    int m_error = 0;
};

// Why a log file at fileName cannot be written, in words for the
// administrator, or an empty text when it can (the file is then created).
std::string logFileProblem(const std::string& fileName);
