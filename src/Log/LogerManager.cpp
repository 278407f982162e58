/*
 * Turns a log call into one line on disk, written by the calling thread itself. As logStartLine
 * shows, a caller asks prePushLog, gets a record with its header from makeLogData, appends the
 * text and gives the record to pushLog, which ends, writes and syncs the line and returns the
 * record to the pool. The background thread writes just the start lines; after them it closes the
 * files of disabled loggers and, once stopped, disables the rest. m_writeLock guards the loggers'
 * files, m_poolLock the spare records.
 */
#include "Log/LogerManager.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Log/LogLine.h"
#include "Log/LogLocation.h"

namespace {

constexpr size_t kPoolMax = 200;
constexpr int kStartTimeoutMs = 3000;
constexpr int kWriterCycleMs = 50;
constexpr time_t kSecondsPerDay = 86400;

// Indexed by level, so the order must follow the values from LOG_TRACE up to LOG_FATAL.
constexpr const char* kLevelNames[] = {"LOG_TRACE", "LOG_DEBUG", "LOG_INFO", "LOG_WARN",
                                       "LOG_ERROR", "LOG_ALARM", "LOG_FATAL"};

const char* levelName(int level)
{
    if (level < LOG_TRACE || level > LOG_FATAL)
        return "";
    return kLevelNames[level];
}

// Local date of the current day and its start; each thread keeps its own so
// the local-time conversion runs once a day per thread without a lock.
struct LocalDay {
    struct tm date;
    time_t start;
};
// Starts at zero, so the first present-day time lies more than a day past its start and fills it.
thread_local LocalDay t_day {};

// The main logger's file of the calling thread's job, when it has one.
thread_local LogFile* t_threadFile = nullptr;

const LocalDay& localDayOf(time_t seconds)
{
    // A time before the cached day, as after the clock was set back, renews the cache too.
    if (seconds < t_day.start || seconds - t_day.start >= kSecondsPerDay) {
        localtime_r(&seconds, &t_day.date);
        struct tm midnight = t_day.date;
        midnight.tm_hour = 0;
        midnight.tm_min = 0;
        midnight.tm_sec = 0;
        t_day.start = mktime(&midnight);
    }
    return t_day;
}

std::string_view baseName(const char* file)
{
    std::string_view path(file);
    // "src/Log/a.cpp" gives "a.cpp"; a name without a separator is given whole. The view points
    // into file, nothing is copied.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing level of the folder; the first level that cannot be
// made ends the attempt, and opening the file then fails.
void createFolderLevels(std::string folder)
{
    std::replace(folder.begin(), folder.end(), '\\', '/');
    // The closing slash lets the loop reach the last level too: "/tmp/mevo_log/" tries "/tmp",
    // then "/tmp/mevo_log". The empty text before the first slash is skipped.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    for (size_t slash = folder.find('/'); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string level = folder.substr(0, slash);
        if (level.empty() || isDirectory(level))
            continue;
        if (mkdir(level.c_str(), 0777) != 0)
            return;
    }
}

} // namespace

LogerManager::LogerManager() : m_ids {{"Main", LOG4Z_MAIN_LOGGER_ID}}
{
    LoggerInfo& main = m_loggers[LOG4Z_MAIN_LOGGER_ID];
    main.key = "Main";
    main.name = "Main";
    main.enable = true;
}

LogerManager::~LogerManager()
{
    // stop does nothing when the logger is not running, so the files are closed below in either
    // case.
    stop();
    LockHelper::Scoped guard(m_writeLock);
    for (LoggerInfo& logger : m_loggers)
        logger.file.close();
}

int LogerManager::findLogger(const char* key)
{
    if (key == nullptr)
        return -1;
    const auto found = m_ids.find(key);
    return found == m_ids.end() ? -1 : found->second;
}

bool LogerManager::setLoggerPath(int id, const char* path)
{
    if (!isValidId(id) || path == nullptr || path[0] == '\0' || strlen(path) >= LOG4Z_LOG_BUF_SIZE)
        return false;
    LockHelper::Scoped guard(m_writeLock);
    m_loggers[id].path = logFolderWithSeparator(path);
    // The next line opens the file at its new place.
    closeLogger(id);
    return true;
}

bool LogerManager::setLoggerName(int id, const char* name)
{
    if (!isValidId(id) || name == nullptr || name[0] == '\0' || strlen(name) >= LOG4Z_LOG_BUF_SIZE)
        return false;
    LockHelper::Scoped guard(m_writeLock);
    m_loggers[id].name = name;
    closeLogger(id);
    return true;
}

bool LogerManager::start()
{
    if (m_running)
        return false;
    // Both signals must exist before the thread starts, because run posts one and waits on the
    // other.
    if (!m_startSignal.create(0) || !m_wakeSignal.create(0) || !ThreadHelper::start())
        return false;
    // run posts this after it has set m_running and written the start lines.
    return m_startSignal.wait(kStartTimeoutMs);
}

bool LogerManager::stop()
{
    if (!m_running)
        return false;
    // Cleared before the post: a writer that woke with the flag still set would go back to
    // waiting.
    m_running = false;
    // The writer thread ends at once instead of at the end of its 50 ms cycle.
    m_wakeSignal.post();
    wait();
    releasePool();
    return true;
}

bool LogerManager::accepts(int id, int level) const
{
    // The id is tested first because it indexes m_loggers.
    return isValidId(id) && m_loggers[id].enable && level >= m_loggers[id].level;
}

bool LogerManager::prePushLog(int id, int level) { return m_running && accepts(id, level); }

// Reuses a spare record or allocates one, then fills in time, thread and header. The caller owns
// the result until it hands it to pushLog, which takes it back on every path; null means there was
// no memory.
LogData* LogerManager::makeLogData(int id, int level)
{
    std::unique_ptr<LogData> record;
    {
        LockHelper::Scoped guard(m_poolLock);
        if (!m_recordPool.empty()) {
            record = std::move(m_recordPool.back());
            m_recordPool.pop_back();
        }
    }
    if (!record) {
        record.reset(new (std::nothrow) LogData);
        if (!record)
            return nullptr;
    }
    record->loggerId = id;
    record->level = level;
    // A reused record still holds its old text; length zero makes the new header overwrite it.
    record->contentLength = 0;
    struct timeval now;
    gettimeofday(&now, nullptr);
    record->seconds = now.tv_sec;
    record->milliseconds = static_cast<uint32_t>(now.tv_usec / 1000);
    record->threadId = static_cast<uint32_t>(syscall(SYS_gettid));
    writeHeader(*record);
    return record.release();
}

// 2024-03-05 14:07:09.042 [23512] LOG_DEBUG followed by one space; the time of
// day counts from the start of the cached local day.
void LogerManager::writeHeader(LogData& record)
{
    const LocalDay& day = localDayOf(record.seconds);
    // At 14:07:09 this is 50829: 50829 / 3600 = 14, the remainder 429 / 60 = 7, and 50829 % 60 =
    // 9.
    const time_t sinceMidnight = record.seconds - day.start;
    logAppendNumber(record, day.date.tm_year + 1900, 4);
    logAppendChar(record, '-');
    logAppendNumber(record, day.date.tm_mon + 1, 2);
    logAppendChar(record, '-');
    logAppendNumber(record, day.date.tm_mday, 2);
    logAppendChar(record, ' ');
    logAppendNumber(record, sinceMidnight / 3600, 2);
    logAppendChar(record, ':');
    logAppendNumber(record, sinceMidnight % 3600 / 60, 2);
    logAppendChar(record, ':');
    logAppendNumber(record, sinceMidnight % 60, 2);
    logAppendChar(record, '.');
    logAppendNumber(record, record.milliseconds, 3);
    logAppendChar(record, ' ');
    logAppendChar(record, '[');
    logAppendNumber(record, record.threadId, 4);
    logAppendChar(record, ']');
    logAppendChar(record, ' ');
    logAppendText(record, levelName(record.level));
    logAppendChar(record, ' ');
}

bool LogerManager::pushLog(LogData* record, const char* file, int line)
{
    if (record == nullptr)
        return false;
    // Asked again, since the logger may have stopped or been disabled after the record was made.
    if (!prePushLog(record->loggerId, record->level)) {
        freeLogData(record);
        return false;
    }
    finishLine(*record, file, line);
    // The job's file takes the line in place of the main logger's. If that file is closed, the
    // line is dropped and the call still returns true.
    if (record->loggerId == LOG4Z_MAIN_LOGGER_ID && t_threadFile != nullptr) {
        // Only this thread writes its file: no lock.
        if (t_threadFile->isOpen()) {
            t_threadFile->write(record->content, record->contentLength);
            t_threadFile->sync();
        }
        freeLogData(record);
        return true;
    }
    LoggerInfo& logger = m_loggers[record->loggerId];
    if (logger.outfile) {
        LockHelper::Scoped guard(m_writeLock);
        // The file stays open from one line to the next instead of being
        // opened and closed around each: every line is still on disk before
        // the call returns, and the file is closed when the logger stops.
        if (logger.file.isOpen() || openLogger(*record)) {
            if (record->contentLength != 0 &&
                !logger.file.write(record->content, record->contentLength)) {
                // The failed write closed the file but kept its error number, so Error() still
                // tells the reason, and the next line opens the file again. The handler runs with
                // m_writeLock held, so it must not write to a logger's file through pushLog.
                const WriteFailedHandler handler = m_writeFailed;
                if (handler != nullptr)
                    handler(std::strerror(logger.file.Error()));
            }
            logger.file.sync();
        }
    }
    freeLogData(record);
    return true;
}

void LogerManager::finishLine(LogData& record, const char* file, int line) const
{
    if (m_loggers[record.loggerId].fileline && file != nullptr) {
        logAppendChar(record, ' ');
        logAppendText(record, baseName(file));
        logAppendChar(record, ':');
        logAppendNumber(record, line);
    }
    // CR LF and the terminating zero end a full line in its last three bytes,
    // over the end of the text.
    constexpr int lastLineEnd = LOG4Z_LOG_BUF_SIZE - 3;
    // A full 8192 bytes are cut to 8189; CR goes to index 8189, LF to 8190 and the zero to 8191.
    // The length counts CR LF but not the zero, which therefore stays out of the file.
    if (record.contentLength > lastLineEnd)
        record.contentLength = lastLineEnd;
    record.content[record.contentLength++] = '\r';
    record.content[record.contentLength++] = '\n';
    record.content[record.contentLength] = '\0';
}

// Called with m_writeLock held, on the first line after the file was closed or never opened.
bool LogerManager::openLogger(const LogData& record)
{
    if (!accepts(record.loggerId, record.level) || !m_loggers[record.loggerId].outfile)
        return false;
    LoggerInfo& logger = m_loggers[record.loggerId];
    if (!isDirectory(logger.path))
        createFolderLevels(logger.path);
    const std::string fileName = logger.path + logger.name + ".log";
    if (!logger.file.openAppend(fileName)) {
        // Turned off so that later lines do not try the folder and the file again each time.
        logger.outfile = false;
        return false;
    }
    return true;
}

// The caller holds m_writeLock; taking it here as well would block the thread on itself.
void LogerManager::closeLogger(int id) { m_loggers[id].file.close(); }

// Returns the former file so that the caller can put it back. Only the pointer is kept, so the
// file must live until it is replaced.
LogFile* LogerManager::setThreadFile(LogFile* file) { return std::exchange(t_threadFile, file); }

void LogerManager::freeLogData(LogData* record)
{
    // Declared before the guard and so destroyed after it: a record that a pool of 200 no longer
    // takes is deleted outside the lock.
    std::unique_ptr<LogData> owned(record);
    LockHelper::Scoped guard(m_poolLock);
    if (m_recordPool.size() < kPoolMax)
        m_recordPool.push_back(std::move(owned));
}

void LogerManager::releasePool()
{
    LockHelper::Scoped guard(m_poolLock);
    m_recordPool.clear();
}

void LogerManager::logStartLine(const std::string& text)
{
    if (!prePushLog(LOG4Z_MAIN_LOGGER_ID, LOG_ALARM))
        return;
    LogData* record = makeLogData(LOG4Z_MAIN_LOGGER_ID, LOG_ALARM);
    if (record == nullptr)
        return;
    logAppendText(*record, text);
    pushLog(record, __FILE__, __LINE__);
}

void LogerManager::run()
{
    // Must come first, as logStartLine drops its text while m_running is false.
    m_running = true;
    logStartLine("-----------------  log4z thread started!   ----------------------------");
    for (int id = 0; id <= m_lastId; ++id) {
        const LoggerInfo& logger = m_loggers[id];
        if (!logger.enable)
            continue;
        logStartLine("logger id=" + std::to_string(id) + " key=" + logger.key +
                     " name=" + logger.name + " path=" + logger.path +
                     " level=" + std::to_string(logger.level) +
                     " display=" + (logger.display ? "true" : "false"));
    }
    m_startSignal.post();

    for (;;) {
        {
            // Each cycle closes the files of loggers disabled meanwhile; closing one already
            // closed does nothing.
            LockHelper::Scoped guard(m_writeLock);
            for (int id = 0; id <= m_lastId; ++id) {
                if (!m_loggers[id].enable)
                    closeLogger(id);
            }
        }
        m_wakeSignal.wait(kWriterCycleMs);
        if (!m_running) {
            // The lock lets a line being written finish first. With enable off, openLogger then
            // refuses a pushLog that passed its check before the stop, so the closed file is not
            // opened again.
            LockHelper::Scoped guard(m_writeLock);
            for (int id = 0; id <= m_lastId; ++id) {
                if (m_loggers[id].enable) {
                    m_loggers[id].enable = false;
                    closeLogger(id);
                }
            }
            return;
        }
    }
}
