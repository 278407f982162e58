#include "DeviceLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Between two reads that found nothing: the emulator's reads return at once,
// the library's USB and network reads wait on their own.
constexpr auto kReadPause = std::chrono::milliseconds(50);

// The emulator's device answers a read at once; the library's USB and
// network devices wait up to 10 seconds for something to read.
bool readsReturnAtOnce(pappl_job_t* job)
{
    const char* uri = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
    return uri != nullptr && std::strncmp(uri, "kelvo-emu:", 10) == 0;
}

} // namespace

DeviceLink::DeviceLink(pappl_job_t* job, pappl_device_t* device, volatile sig_atomic_t* cancel)
    : m_job(job), m_device(device), m_cancel(cancel), m_readsReturnAtOnce(readsReturnAtOnce(job))
{
}

bool DeviceLink::Write(const unsigned char* data, std::size_t length)
{
    if (papplDeviceWrite(m_device, data, length) == static_cast<ssize_t>(length))
        return true;
    m_reports.ConnectionLost();
    return false;
}

bool DeviceLink::Flush()
{
    papplDeviceFlush(m_device);
    return true;
}

// The device's own write buffer goes out; the library's devices have no
// further queue to wait for.
bool DeviceLink::Drain(double) { return Flush(); }

// A read that finds nothing (or times out on its own) is tried again until
// the answer's time is up, so that a silent printer is given up after the
// same time as in the filter (a device that waits 10 seconds per read may
// take up to that much longer). With no time it takes what one read finds,
// where a read does not wait: stale bytes are dropped before a status query
// on the emulator, while on USB and network devices a look would cost the
// device's whole wait whenever nothing is there.
long DeviceLink::Read(unsigned char* buffer, std::size_t capacity, double seconds)
{
    if (seconds <= 0 && !m_readsReturnAtOnce)
        return 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
    for (;;) {
        const ssize_t got = papplDeviceRead(m_device, buffer, capacity);
        if (got > 0) {
            m_reports.Answered();
            return static_cast<long>(got);
        }
        if (seconds <= 0)
            return 0;
        const auto now = Clock::now();
        if (now >= deadline || Cancelled())
            break;
        std::this_thread::sleep_for(std::min<Clock::duration>(kReadPause, deadline - now));
    }
    m_reports.NotAnswering(seconds);
    return 0;
}

bool DeviceLink::Cancelled() const
{
    if (papplJobIsCanceled(m_job))
        *m_cancel = 1;
    return *m_cancel != 0;
}
