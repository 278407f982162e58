/*
 * Runs a test body in a forked process, so that a log manager started there ends with it, and
 * reduces the way that process ended to one number. The line splitter then serves tests that read
 * the file left behind.
 */
#include "LogChild.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Log/log4z.h"

namespace kelvo::test {

int runInChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        alarm(20);
        // _exit skips the exit handlers and static destructors inherited from the test runner; a
        // body that wants them run must call std::exit itself.
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by the alarm gives 128 + 14 = 142.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool startMainLogger(const std::string& folder)
{
    umask(022);
    ILog4zManager* log = ILog4zManager::getInstance();
    return log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, folder.c_str()) &&
           log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp") && log->start();
}

std::vector<std::string> logLines(const std::string& log)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < log.size()) {
        const size_t end = log.find("\r\n", begin);
        // "a\r\nb" yields "a\r\n" and then "b"; an empty log yields no lines.
        const size_t next = end == std::string::npos ? log.size() : end + 2;
        lines.push_back(log.substr(begin, next - begin));
        begin = next;
    }
    return lines;
}

} // namespace kelvo::test
