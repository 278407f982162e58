/*
 * Formats each message into one line and hands it to the calling thread's sink, or to a shared one
 * that writes CUPS lines to standard error. The sink also holds the job's failed flag and the
 * warnings already given, so both belong to whichever sink is installed when a call is made. A
 * front end therefore installs its own with ScopedSpoolerSink before the job's first message.
 */
#include "Job/SpoolerMessage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The whole line goes out in one write, so that a line never mixes with
// another writer's and CUPS reads it whole.
void writeLine(const std::string& line)
{
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        // write may take only part of the line; the loop goes on from the first byte not yet
        // written.
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            return; // the spooler has gone; the log still has the story
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The CUPS filter's sink: the lines the spooler reads on standard error.
class StandardErrorSink : public SpoolerSink {
public:
    void Error(const std::string& text) override { writeLine("ERROR: " + text + "\n"); }
    void Warning(const std::string& text) override { writeLine("WARNING: " + text + "\n"); }
    void Info(const std::string& text) override { writeLine("INFO: " + text + "\n"); }
    void SetState(const std::string& reason) override { writeLine("STATE: +" + reason + "\n"); }
    void ClearState(const std::string& reason) override { writeLine("STATE: -" + reason + "\n"); }
    void Page(int page, int copies) override
    {
        // Page 2 in one copy goes out as "PAGE: 2 1".
        writeLine("PAGE: " + std::to_string(page) + " " + std::to_string(copies) + "\n");
    }
};

thread_local SpoolerSink* t_sink = nullptr;

SpoolerSink& currentSink()
{
    // One object for the process: threads without a sink share its failed flag and its warnings.
    static StandardErrorSink standardError;
    return t_sink != nullptr ? *t_sink : standardError;
}

// A message is one line: a line break inside it would start a new message.
std::string formatLine(const char* format, va_list args)
{
    // A longer message is cut to 1023 bytes, since vsnprintf keeps the last byte for the
    // terminating zero.
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    }
    return text;
}

} // namespace

// Keeping the previous sink lets scopes nest. They must end in reverse order and on the thread
// that opened them, because t_sink is per thread.
ScopedSpoolerSink::ScopedSpoolerSink(SpoolerSink& sink) : m_previous(t_sink) { t_sink = &sink; }

ScopedSpoolerSink::~ScopedSpoolerSink() { t_sink = m_previous; }

void spoolerError(const char* format, ...)
{
    SpoolerSink& sink = currentSink();
    sink.failed = true;
    va_list args;
    va_start(args, format);
    const std::string text = formatLine(format, args);
    va_end(args);
    sink.Error(text);
}

void spoolerWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatLine(format, args);
    va_end(args);
    SpoolerSink& sink = currentSink();
    // The formatted text is compared, so one format with two different paths gives two warnings.
    if (sink.warned.insert(text).second)
        sink.Warning(text);
}

void spoolerInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatLine(format, args);
    va_end(args);
    currentSink().Info(text);
}

void spoolerSetState(const char* reason) { currentSink().SetState(reason); }

void spoolerClearState(const char* reason) { currentSink().ClearState(reason); }

void spoolerPage(int page, int copies) { currentSink().Page(page, copies); }

std::string unreadableReason(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link whose target is gone is reported as a missing file.
    if (stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    if (access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    return "its contents cannot be used";
}

bool spoolerJobFailed() { return currentSink().failed; }
