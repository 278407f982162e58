#pragma once

#include <string>

#include "Log/LogFile.h"
#include "Log/log4z.h"

// One logger slot: its settings and the file it is writing a line to.
struct LoggerInfo {
    std::string key;             // name in the manager's id map
    std::string name;            // base name of the log file
    std::string path = "./log/"; // folder of the log file, ending in a separator
    int level = LOG_DEBUG;       // lowest level written
    bool display = true;         // shown in the writer thread's start line only
    bool outfile = true;         // off for good once the file could not be opened
    bool enable = false;
    bool fileline = true; // append the caller's file base name and line
    LogFile file;         // open only while a line is written
};
