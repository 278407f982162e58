#pragma once

#include <string>
// What the spooler is told, besides the filter's own log: one line per call on
// standard error, in the forms CUPS reads from a filter ("ERROR: ...",
// "WARNING: ...", "INFO: ...", "STATE: +reason", "PAGE: n copies"). CUPS shows
// them in the job's state message, the printer's state and the page log.

// A card was lost or spoiled: the line a person reads in lpstat and the web
// page. Marks the job as failed, so that the filter exits with status 1.
void spoolerError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A setup problem that changes the output or loses the log. The same text
// goes out once per job.
void spoolerWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Progress: the printer's state message while the job runs.
void spoolerInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds or removes a printer-state-reasons keyword.
void spoolerSetState(const char* reason);
void spoolerClearState(const char* reason);
// One printed card side, for job-impressions-completed and the page log.
void spoolerPage(int page, int copies);

// Why the file at path cannot be read ("No such file or directory"), or, when
// it can, that its contents were not usable: the reason part of a warning.
std::string unreadableReason(const std::string& path);

// True once spoolerError was called in this process.
bool spoolerJobFailed();
