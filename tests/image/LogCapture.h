#pragma once
// Points the filter's logger at a fresh folder for one test and reads back
// what the image engine logged there.

#include "ImageTestUtil.h"
#include "Log/log4z.h"

namespace image_test {

class LogCapture {
public:
    LogCapture() {
        ILog4zManager* log = ILog4zManager::getInstance();
        log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, dir_.Path().c_str());
        log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
        log->start();  // false once running: the new folder still applies
    }
    std::string Text() const { return ReadFile(dir_.File("cp.log")); }

private:
    TempDir dir_;
};

}  // namespace image_test
