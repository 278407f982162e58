#pragma once

#include <set>
#include <string>
// What the spooler is told, besides the filter's own log. The filter sends
// one line per call on standard error, in the forms CUPS reads from a filter
// ("ERROR: ...", "WARNING: ...", "INFO: ...", "STATE: +reason", "PAGE: n
// copies"); CUPS shows them in the job's state message, the printer's state
// and the page log. Another front end installs a sink of its own on the
// thread that runs the job and turns the same messages into its job and
// printer states.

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

// True once spoolerError was called for the current job (the sink of the
// calling thread).
bool spoolerJobFailed();

// Where the messages of one job go. Texts arrive formatted, one line each,
// without the prefix and the line end. The sink keeps the job's own state:
// whether it failed and which warnings were already given.
class SpoolerSink {
public:
    virtual ~SpoolerSink() = default;
    virtual void Error(const std::string& text) = 0;
    virtual void Warning(const std::string& text) = 0;
    virtual void Info(const std::string& text) = 0;
    virtual void SetState(const std::string& reason) = 0;
    virtual void ClearState(const std::string& reason) = 0;
    virtual void Page(int page, int copies) = 0;

    bool failed = false;
    std::set<std::string> warned;
};

// Installs a sink for the calling thread while it lives and restores the
// previous one after. Threads without one write the filter's standard error
// lines.
class ScopedSpoolerSink {
public:
    explicit ScopedSpoolerSink(SpoolerSink& sink);
    ~ScopedSpoolerSink();
    ScopedSpoolerSink(const ScopedSpoolerSink&) = delete;
    ScopedSpoolerSink& operator=(const ScopedSpoolerSink&) = delete;

private:
    SpoolerSink* m_previous;
};
