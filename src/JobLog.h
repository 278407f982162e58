#pragma once
// The job's log file: emptied and opened when a job starts, closed when it
// ends. One job at a time keeps a log in a process.

// Starts the main logger on an empty "cp.log" in the log folder; a log file
// that cannot be used is named in a warning to the spooler.
void StartJobLog();
void StopJobLog();
