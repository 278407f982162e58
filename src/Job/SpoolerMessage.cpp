#include "Job/SpoolerMessage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

namespace {

bool s_jobFailed = false;
// Warnings already sent: a missing file is named once per job, not per page.
std::set<std::string> s_warnings;

// The whole line goes out in one write, so that a line never mixes with
// another writer's and CUPS reads it whole.
void writeLine(const std::string& line)
{
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;   // the spooler has gone; the log still has the story
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// A message is one line: a line break inside it would start a new message.
std::string formatLine(const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    }
    return text;
}

void sendFormatted(const char* prefix, const char* format, va_list args)
{
    writeLine(prefix + formatLine(format, args) + "\n");
}

} // namespace

void spoolerError(const char* format, ...)
{
    s_jobFailed = true;
    va_list args;
    va_start(args, format);
    sendFormatted("ERROR: ", format, args);
    va_end(args);
}

void spoolerWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatLine(format, args);
    va_end(args);
    if (s_warnings.insert(text).second)
        writeLine("WARNING: " + text + "\n");
}

void spoolerInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    sendFormatted("INFO: ", format, args);
    va_end(args);
}

void spoolerSetState(const char* reason)
{
    writeLine(std::string("STATE: +") + reason + "\n");
}

void spoolerClearState(const char* reason)
{
    writeLine(std::string("STATE: -") + reason + "\n");
}

void spoolerPage(int page, int copies)
{
    writeLine("PAGE: " + std::to_string(page) + " " + std::to_string(copies) + "\n");
}

std::string unreadableReason(const std::string& path)
{
    if (access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    return "its contents cannot be used";
}

bool spoolerJobFailed()
{
    return s_jobFailed;
}
