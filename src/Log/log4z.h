#pragma once
// The filter's log: one file, every line opened, written, synced and closed
// before the logging call returns.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class LogFile;

enum {
    LOG_TRACE = 0,
    LOG_DEBUG = 1,
    LOG_INFO = 2,
    LOG_WARN = 3,
    LOG_ERROR = 4,
    LOG_ALARM = 5,
    LOG_FATAL = 6,
};

constexpr int LOG4Z_MAIN_LOGGER_ID = 0;
constexpr int LOG4Z_LOGGER_MAX = 20;
constexpr int LOG4Z_LOG_BUF_SIZE = 8192;

// One log line being built; taken from the manager with makeLogData and
// handed back through pushLog.
struct LogData {
    int32_t loggerId;
    int32_t level;
    time_t seconds;
    uint32_t milliseconds;
    uint32_t threadId; // kernel thread id of the thread that made the record
    int32_t contentLength;
    char content[LOG4Z_LOG_BUF_SIZE + 1];
};

class ILog4zManager {
public:
    virtual ~ILog4zManager() = default;
    // The process-wide manager, built on first use and destroyed at process exit.
    static ILog4zManager* getInstance();

    // Slot id registered under key ("Main" is 0), or -1.
    virtual int findLogger(const char* key) = 0;
    virtual bool setLoggerPath(int id, const char* path) = 0;
    virtual bool setLoggerName(int id, const char* name) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool prePushLog(int id, int level) = 0;
    // Null only when no memory is left for a record.
    virtual LogData* makeLogData(int id, int level) = 0;
    virtual bool pushLog(LogData* record, const char* file, int line) = 0;
    virtual void freeLogData(LogData* record) = 0;
    // Called with the reason (strerror text) when a line could not be
    // written to its file; null for none.
    using WriteFailedHandler = void (*)(const char* reason);
    virtual void setWriteFailedHandler(WriteFailedHandler handler) = 0;
};

// One formatted line on the main logger.
void logFormatted(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Empties (or creates, mode 0666 under the umask) the log file that a logger
// with this folder and name writes: the folder gets a final "/" as
// setLoggerPath gives it, and ".log" follows the name. The log folder may sit
// under a world-writable directory, so the file is opened only if its folder
// is a real directory (not a symlink) owned by us or root that neither group
// nor others can write, and never through a symlink. False if it was not
// emptied.
bool log4zTruncateLogFile(const std::string& folder, const std::string& name);

// For the scope's lifetime the calling thread's lines of the main logger go
// to a file of their own, emptied first, instead of the main logger's file: a
// process that runs several jobs at once, one thread each, keeps every job's
// log apart. Lines are written only while the logger runs; a file that cannot
// be opened takes none.
class ScopedThreadLog {
public:
    explicit ScopedThreadLog(const std::string& fileName);
    ~ScopedThreadLog();
    ScopedThreadLog(const ScopedThreadLog&) = delete;
    ScopedThreadLog& operator=(const ScopedThreadLog&) = delete;

    bool isOpen() const;

private:
    std::unique_ptr<LogFile> m_file;
    LogFile* m_previous;
};

#define LOGFMTD(...) logFormatted(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define LOGFMTW(...) logFormatted(LOG_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define LOGFMTE(...) logFormatted(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
