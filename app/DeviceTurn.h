#pragma once
// One job at a time talks to a printer's device. The library can start a
// second job on a printer while a job prints there (a raster job that arrives
// as another starts); both would get the same open device, and their cards'
// commands would mix on the wire. The second job waits here for its turn.

#include <pappl/pappl.h>

#include <memory>

class DeviceTurn {
public:
    // The job's turn on its printer's device, once no other job of the
    // printer holds it; null when the job is cancelled or the server stops
    // while it waits.
    static std::unique_ptr<DeviceTurn> Take(pappl_job_t* job);
    ~DeviceTurn(); // the next job's turn
    DeviceTurn(const DeviceTurn&) = delete;
    DeviceTurn& operator=(const DeviceTurn&) = delete;

private:
    explicit DeviceTurn(int printerId) : m_printerId(printerId) {}
    int m_printerId;
};
