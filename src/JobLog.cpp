#include "JobLog.h"

#include <sys/stat.h>

#include <mutex>
#include <string>

#include "Job/SpoolerMessage.h"
#include "Log/LogFile.h"
#include "Log/LogLocation.h"
#include "Log/log4z.h"

namespace {

// The logger cannot start again once it stopped (its writer disables every
// logger as it ends): a process that runs several jobs starts it once and
// only empties the file for each further job.
bool s_started = false;

} // namespace

void StartJobLog()
{
    // The log folder and file get 0755 and 0644 whatever umask the spooler runs us with.
    mode_t oldMask = umask(022);
    const char* folder = kelvoLogDir();
    // Each job's log starts empty.
    log4zTruncateLogFile(folder, "cp");
    if (!s_started) {
        ILog4zManager* log = ILog4zManager::getInstance();
        log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, folder);
        log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
        s_started = log->start();
    }
    // A log line lost to a full disk is told once a job (the spooler hears
    // each text once).
    ILog4zManager::getInstance()->setWriteFailedHandler([](const char* reason) {
        spoolerWarning("Lines of the log %s could not be written (%s): this job's log is "
                       "incomplete",
                       kelvoLogDir(), reason);
    });
    // The logger drops a refused file without a word; the administrator hears of it here.
    const std::string problem = logFileProblem(logFolderWithSeparator(folder) + "cp.log");
    if (!problem.empty())
        spoolerWarning("The log folder %s cannot be used (%s): this job keeps no log", folder,
                       problem.c_str());
    umask(oldMask);
}

void StopJobLog() { ILog4zManager::getInstance()->stop(); }

void StartSharedLog(const std::string& folder, const char* name)
{
    static std::once_flag started;
    std::call_once(started, [&folder, name] {
        ILog4zManager* log = ILog4zManager::getInstance();
        log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, folder.c_str());
        log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, name);
        log->start();
    });
}
