#pragma once
// Cancels a filter run while it reads the pixels of its first page, as the
// spooler does when a job is cancelled: the raster stream reaches the filter
// through a FIFO and stops at a given byte; once the filter's log says the
// page is being processed, the filter gets SIGTERM and the rest of the stream
// follows. Everything runs on a thread of its own, since the test's thread
// waits for the filter.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

namespace kelvo::test {

class PageCanceller {
public:
    // fifo: created here, the filter's standard input. raster: the stream's
    // file. holdAt: the bytes that go out before the signal. pidFile: where
    // the filter's process writes its id before it starts the filter.
    PageCanceller(std::string fifo, std::string raster, size_t holdAt, std::string logFile,
                  std::string pidFile);
    ~PageCanceller();
    PageCanceller(const PageCanceller&) = delete;
    PageCanceller& operator=(const PageCanceller&) = delete;

    // Waits until the whole stream went out or could not.
    void join();
    bool sentSigterm() const { return m_sentSigterm; }
    // The filter's process writes its own id to pidFile (async-signal-safe
    // calls only: it runs between fork and exec).
    static void writePidFile(const char* pidFile);

private:
    void feed();

    std::string m_fifo;
    std::string m_bytes; // the raster stream
    size_t m_holdAt;
    std::string m_logFile;
    std::string m_pidFile;
    std::atomic<bool> m_sentSigterm {false};
    std::thread m_thread;
};

} // namespace kelvo::test
