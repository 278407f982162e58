#include "PageCanceller.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "support/FilterRunner.h"

namespace kelvo::test {

namespace {

using Clock = std::chrono::steady_clock;

// The filter opens its input, reads the first page's header and logs the page
// well within this; a filter that never gets there is given up on.
constexpr std::chrono::seconds kStepLimit {60};
constexpr std::chrono::milliseconds kPollPause {5};
constexpr const char* kPageProcessed = "PageProc method in.";

class OwnedFd {
public:
    explicit OwnedFd(int fd) : m_fd(fd) {}
    ~OwnedFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A FIFO's writing end opens only once a reader has it open; -1 when no
// reader came within the limit.
int openWhenRead(const std::string& fifo)
{
    const auto deadline = Clock::now() + kStepLimit;
    for (;;) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO || Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(kPollPause);
    }
}

// False once the reader is gone (EPIPE) or another error stops the writing.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool waitForText(const std::string& file, const std::string& text)
{
    const auto deadline = Clock::now() + kStepLimit;
    while (readFile(file).find(text) == std::string::npos) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

} // namespace

PageCanceller::PageCanceller(std::string fifo, std::string raster, size_t holdAt,
                             std::string logFile, std::string pidFile)
    : m_fifo(std::move(fifo)), m_bytes(readFile(raster)),
      m_holdAt(std::min(holdAt, m_bytes.size())), m_logFile(std::move(logFile)),
      m_pidFile(std::move(pidFile))
{
    if (mkfifo(m_fifo.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed: " + m_fifo);
    m_thread = std::thread([this] { feed(); });
}

PageCanceller::~PageCanceller() { join(); }

void PageCanceller::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void PageCanceller::writePidFile(const char* pidFile)
{
    char digits[24];
    int n = 0;
    for (pid_t pid = getpid(); pid > 0; pid /= 10)
        digits[n++] = static_cast<char>('0' + pid % 10);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    const int fd = open(pidFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAll(fd, text, static_cast<size_t>(n));
    close(fd);
}

void PageCanceller::feed()
{
    // A filter that stops reading early must not take the test down with
    // SIGPIPE; the signal stays pending on this thread and the write fails.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const OwnedFd out(openWhenRead(m_fifo));
    if (out.get() < 0 || !writeAll(out.get(), m_bytes.data(), m_holdAt))
        return;
    if (waitForText(m_logFile, kPageProcessed)) {
        const pid_t pid = std::atoi(readFile(m_pidFile).c_str());
        m_sentSigterm = pid > 0 && kill(pid, SIGTERM) == 0;
    }
    writeAll(out.get(), m_bytes.data() + m_holdAt, m_bytes.size() - m_holdAt);
}

} // namespace kelvo::test
