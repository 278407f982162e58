/*
 * Runs a program to its end and collects its output, and ends children that tests started
 * themselves. runProgram forks a child that writes into non-blocking pipes, polls them until they
 * end or the deadline passes, then reaps the child and translates its wait status. The overload
 * with a plain environment map takes the same path with default options.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kelvo::test {

namespace {

// Appends what fd holds now to text; false once it is at its end or broken.
bool drain(int fd, std::string& text)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the pipe is empty but still has a writer; end of file or another error
        // stops the polling of this pipe.
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options)
{
    ProgramRun run;
    // The -1 marks standard error as not kept apart; the closing and polling below test for it.
    int out[2], err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 ||
        (options.errApart && pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0)) {
        run.output = "pipe failed";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(options.errApart ? err[1] : out[1], 2);
        for (const auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // A pipe ends when its last write end closes, so the parent must drop its own or the loop
    // would run into the deadline.
    close(out[1]);
    if (err[1] >= 0)
        close(err[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
    bool outOpen = true, errOpen = err[0] >= 0;
    while (outOpen || errOpen) {
        // poll ignores a negative descriptor, so an ended pipe cannot wake the loop again.
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        // The 50 ms limit lets the deadline be checked while the child is silent.
        if (poll(fds, 2, 50) < 0 && errno != EINTR)
            break;
        if (outOpen && fds[0].revents != 0)
            outOpen = drain(out[0], run.output);
        if (errOpen && fds[1].revents != 0)
            errOpen = drain(err[0], run.err);
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    if (err[0] >= 0)
        close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ProgramRun runProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env)
{
    ProgramOptions options;
    options.env = env;
    return runProgram(argv, options);
}

void stopChild(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // 200 polls, 50 ms apart, give the 10 seconds.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace kelvo::test
