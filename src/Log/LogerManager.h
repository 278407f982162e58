#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Log/LockHelper.h"
#include "Log/LoggerInfo.h"
#include "Log/SemHelper.h"
#include "Log/ThreadHelper.h"
#include "Log/log4z.h"

// The single log manager: a table of logger slots (the filter uses slot 0,
// "Main"), a pool of spare records and a writer thread that writes the start
// lines and closes the files of slots switched off.
class LogerManager : public ThreadHelper, public ILog4zManager {
public:
    LogerManager();
    ~LogerManager() override;

    int findLogger(const char* key) override;
    bool setLoggerPath(int id, const char* path) override;
    bool setLoggerName(int id, const char* name) override;
    bool start() override;
    bool stop() override;
    bool prePushLog(int id, int level) override;
    LogData* makeLogData(int id, int level) override;
    bool pushLog(LogData* record, const char* file, int line) override;
    void freeLogData(LogData* record) override;
    void setWriteFailedHandler(WriteFailedHandler handler) override { m_writeFailed = handler; }

    // The calling thread's own file for the main logger's lines (null: the
    // main logger's file); returns the one set before.
    static LogFile* setThreadFile(LogFile* file);

protected:
    void run() override;

private:
    bool isValidId(int id) const { return id >= 0 && id <= m_lastId; }
    // The slot exists, is enabled and writes records of this level.
    bool accepts(int id, int level) const;
    static void writeHeader(LogData& record);
    // Appends the file base name and line, and CR LF.
    void finishLine(LogData& record, const char* file, int line) const;
    bool openLogger(const LogData& record);
    void closeLogger(int id);
    void logStartLine(const std::string& text);
    void releasePool();

    std::array<LoggerInfo, LOG4Z_LOGGER_MAX> m_loggers;
    std::map<std::string, int> m_ids;
    int m_lastId = 0;
    // Set by the writer thread, cleared by stop; read by every logging call.
    std::atomic<bool> m_running = false;
    SemHelper m_startSignal;
    // Posted by stop to cut the writer thread's wait short.
    SemHelper m_wakeSignal;
    LockHelper m_writeLock;
    std::atomic<WriteFailedHandler> m_writeFailed = nullptr;
    LockHelper m_poolLock;
    std::vector<std::unique_ptr<LogData>> m_recordPool;
};
