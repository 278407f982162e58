#pragma once

#include <string>

// Folder of the filter's log: KELVO_LOG_DIR when set and not empty, else "/tmp/mevo_log/".
const char* kelvoLogDir();

// The folder text as a logger keeps it: a "/" is added unless it already ends
// in "/" or "\", so the log file name is the folder text followed by the file's.
std::string logFolderWithSeparator(const std::string& folder);
