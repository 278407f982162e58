/*
 * Gives the fuzz targets their common ground: environment variables for the build's data and a new
 * log folder, files held in memory, a sleep() that one thread can skip, and the final check of the
 * printer stream. Failures end in fail(), which aborts so that libFuzzer reports the input.
 * useBuildData() has to run before code that reads either variable.
 */
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The default id matches no running thread, so pauses stay real until skipPausesOnThisThread() is
// called.
std::atomic<std::thread::id> s_pauselessThread;

} // namespace

// Takes the place of the C library's sleep() for the whole fuzz target.
extern "C" unsigned int sleep(unsigned int seconds)
{
    if (std::this_thread::get_id() == s_pauselessThread.load())
        return 0;
    timespec left {static_cast<time_t>(seconds), 0};
    // nanosleep() stores the unslept time in left, so a signal doesn't shorten the pause.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return 0;
}

namespace kelvo::fuzz {

void useBuildData()
{
    setenv("KELVO_DATA_DIR", KELVO_BUILD_DIR "/kelvo-data/", 1);
    // Static, so repeated calls keep one folder per process; mkdtemp() fills in the X's in place.
    static std::string logDir = [] {
        std::string templ =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/kelvo-fuzz-XXXXXX" : "/tmp/kelvo-fuzz-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr)
            fail("cannot make a log folder from %s", templ.c_str());
        return templ;
    }();
    setenv("KELVO_LOG_DIR", logDir.c_str(), 1);
}

std::string ppdPath(const std::string& model)
{
    return std::string(KELVO_BUILD_DIR) + "/ppd/" + model + ".ppd";
}

MemFile::MemFile(const char* name) : m_fd(memfd_create(name, MFD_CLOEXEC))
{
    if (m_fd < 0)
        fail("memfd_create failed");
}

MemFile::~MemFile() { close(m_fd); }

// Leaves the offset after the written bytes: reading through the same descriptor needs an lseek()
// to 0 first.
void MemFile::write(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n <= 0)
            fail("writing a memory file failed");
        p += n;
        size -= static_cast<size_t>(n);
    }
}

std::string MemFile::contents() const
{
    std::string text;
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(m_fd, block, sizeof block, at);
        if (n <= 0)
            return text;
        text.append(block, static_cast<size_t>(n));
        at += n;
    }
}

// Opening this path starts at offset 0, but works only while the MemFile lives.
std::string MemFile::path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

void skipPausesOnThisThread() { s_pauselessThread = std::this_thread::get_id(); }

void checkPrinterStream(std::span<const unsigned char> bytes, const decode::DecodeOptions& options)
{
    const decode::Decoded decoded = decode::decodeStream(bytes, options);
    if (!decoded.ok())
        fail("the printer stream does not decode at %zu: %s", decoded.error->offset,
             decoded.error->message.c_str());
    long open = 0;
    for (const decode::Command& cmd : decoded.commands) {
        if (cmd.op == decode::Op::FeedCard)
            ++open;
        // Checked at each command, not just in total: eject then feed sums to 0, yet fails here at
        // -1.
        if (cmd.op == decode::Op::OutCard && --open < 0)
            fail("a card is ejected that was not fed (offset %zu)", cmd.offset);
    }
    if (open != 0)
        fail("%ld fed card(s) not ejected", open);
}

void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

} // namespace kelvo::fuzz
