/*
 * Formats a printf-style call into one main-logger record and pushes it. It also empties a log
 * file by folder and name, and redirects one thread's lines for a scope.
 */
#include "Log/log4z.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Log/LogFile.h"
#include "Log/LogLocation.h"
#include "Log/LogerManager.h"

ILog4zManager* ILog4zManager::getInstance()
{
    static LogerManager manager;
    return &manager;
}

void logFormatted(int level, const char* file, int line, const char* format, ...)
{
    ILog4zManager* log = ILog4zManager::getInstance();
    // Asked first, so a refused line costs no record and no formatting.
    if (!log->prePushLog(LOG4Z_MAIN_LOGGER_ID, level))
        return;
    LogData* record = log->makeLogData(LOG4Z_MAIN_LOGGER_ID, level);
    if (record == nullptr)
        return;
    const int capacity = LOG4Z_LOG_BUF_SIZE - record->contentLength;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(record->content + record->contentLength, capacity, format, args);
    va_end(args);
    // vsnprintf reports the length the whole message would have had.
    record->contentLength += std::clamp(n, 0, capacity);
    log->pushLog(record, file, line);
}

bool log4zTruncateLogFile(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return false;
    LogFile file;
    return file.openTruncate(logFolderWithSeparator(folder) + name + ".log");
}

// m_file is declared before m_previous, so the file object exists when its pointer is handed over.
ScopedThreadLog::ScopedThreadLog(const std::string& fileName)
    : m_file(std::make_unique<LogFile>()), m_previous(LogerManager::setThreadFile(m_file.get()))
{
    m_file->openTruncate(fileName);
}

ScopedThreadLog::~ScopedThreadLog()
{
    // Restored before m_file is freed, so the thread keeps no dangling pointer; scopes must end on
    // their own thread, innermost first.
    LogerManager::setThreadFile(m_previous);
    m_file->close();
}

bool ScopedThreadLog::isOpen() const { return m_file->isOpen(); }
