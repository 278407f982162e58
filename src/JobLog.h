#pragma once
// The job's log file: emptied when a job starts. The CUPS filter stops the
// logger with its one job; a front end that runs one job after the other
// keeps it running.

// Starts the main logger, at its first call, on an empty "cp.log" in the log
// folder, and empties the file at every further call; a log file that cannot
// be used is named in a warning to the spooler.
void StartJobLog();
// Stops the logger for good.
void StopJobLog();
