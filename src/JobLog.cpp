#include "JobLog.h"

#include <sys/stat.h>

#include <string>

#include "Job/SpoolerMessage.h"
#include "Log/LogFile.h"
#include "Log/LogLocation.h"
#include "Log/log4z.h"

void StartJobLog()
{
    // The log folder and file get 0755 and 0644 whatever umask the spooler runs us with.
    mode_t oldMask = umask(022);
    const char* folder = kelvoLogDir();
    // Each job's log starts empty.
    log4zTruncateLogFile(folder, "cp");
    ILog4zManager* log = ILog4zManager::getInstance();
    log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, folder);
    log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
    log->start();
    // The logger drops a refused file without a word; the administrator hears of it here.
    const std::string problem = logFileProblem(logFolderWithSeparator(folder) + "cp.log");
    if (!problem.empty())
        spoolerWarning("The log folder %s cannot be used (%s): this job keeps no log", folder,
                       problem.c_str());
    umask(oldMask);
}

void StopJobLog()
{
    ILog4zManager::getInstance()->stop();
}
