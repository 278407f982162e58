#include "DeviceTurn.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

std::mutex s_lock;
std::condition_variable s_released;
std::set<int> s_busyPrinters; // printer ids whose device a job holds

} // namespace

std::unique_ptr<DeviceTurn> DeviceTurn::Take(pappl_job_t* job)
{
    const int printerId = papplPrinterGetID(papplJobGetPrinter(job));
    pappl_system_t* system = papplPrinterGetSystem(papplJobGetPrinter(job));
    bool told = false;
    std::unique_lock<std::mutex> guard(s_lock);
    while (s_busyPrinters.count(printerId) != 0) {
        if (papplJobIsCanceled(job) || !papplSystemIsRunning(system))
            return nullptr;
        if (!told) {
            papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Waiting for the printer's other job to end");
            told = true;
        }
        // Cancelling does not wake the wait: it is looked at a few times a second.
        s_released.wait_for(guard, std::chrono::milliseconds(100));
    }
    s_busyPrinters.insert(printerId);
    return std::unique_ptr<DeviceTurn>(new DeviceTurn(printerId));
}

DeviceTurn::~DeviceTurn()
{
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_busyPrinters.erase(m_printerId);
    }
    s_released.notify_all();
}
