#pragma once
// The filter's log: one file, every line opened, written, synced and closed
// before the logging call returns.

#include <cstdint>
#include <ctime>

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
constexpr int LOG4Z_LOG_BUF_SIZE = 8192;

struct LogData {
    int32_t loggerId;
    int32_t level;
    time_t seconds;
    uint32_t milliseconds;
    uint32_t threadId;
    int32_t contentLength;
    char content[LOG4Z_LOG_BUF_SIZE + 1];
};

class ILog4zManager {
public:
    virtual ~ILog4zManager() = default;
    static ILog4zManager* getInstance();

    virtual bool setLoggerPath(int id, const char* path) = 0;
    virtual bool setLoggerName(int id, const char* name) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool prePushLog(int id, int level) = 0;
    virtual LogData* makeLogData(int id, int level) = 0;
    virtual bool pushLog(LogData* record, const char* file, int line) = 0;
    virtual void freeLogData(LogData* record) = 0;
};

// One formatted line on the main logger.
void logFormatted(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define LOGFMTD(...) logFormatted(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define LOGFMTE(...) logFormatted(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
