#pragma once
// The job's log file: emptied when a job starts. The CUPS filter stops the
// logger with its one job; a front end that runs one job after the other
// keeps it running, and one that runs several at once gives each job a file
// of its own.

#include <string>

// Starts the main logger, at its first call, on an empty "cp.log" in the log
// folder, and empties the file at every further call; a log file that cannot
// be used is named in a warning to the spooler.
void StartJobLog();
// Stops the logger for good.
void StopJobLog();

// A process that runs several jobs at once: starts the logger once, at the
// first call, on "name.log" in folder, which then takes only the logger's own
// start lines; each job's lines go to a file of the job (ScopedThreadLog).
void StartSharedLog(const std::string& folder, const char* name);
