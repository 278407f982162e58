#pragma once
// Points the filter's logger at a fresh folder for one test and reads back
// what was logged there.

#include <cstdlib>
#include <string>

#include "Log/log4z.h"
#include "support/FilterRunner.h"

namespace kelvo::test {

class LogCapture {
public:
    LogCapture()
    {
        setenv("KELVO_LOG_DIR", m_dir.path().c_str(), 1);
        ILog4zManager* log = ILog4zManager::getInstance();
        log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, m_dir.path().c_str());
        log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
        log->start(); // false once running: the new folder applies anyway
    }
    std::string text() const { return readFile(m_dir.file("cp.log")); }

private:
    TempDir m_dir;
};

} // namespace kelvo::test
