#include "DeviceLink.h"

DeviceLink::DeviceLink(pappl_job_t* job, pappl_device_t* device, volatile sig_atomic_t* cancel)
    : m_job(job), m_device(device), m_cancel(cancel)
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

// The library's devices read with their own time limit and cannot tell what
// is there without waiting: a look without a wait finds nothing, and an
// answer is what arrives within the device's limit.
long DeviceLink::Read(unsigned char* buffer, std::size_t capacity, double seconds)
{
    if (seconds <= 0)
        return 0;
    const ssize_t got = papplDeviceRead(m_device, buffer, capacity);
    if (got <= 0) {
        m_reports.NotAnswering(seconds);
        return got < 0 ? -1 : 0;
    }
    m_reports.Answered();
    return static_cast<long>(got);
}

bool DeviceLink::Cancelled() const
{
    if (papplJobIsCanceled(m_job))
        *m_cancel = 1;
    return *m_cancel != 0;
}
