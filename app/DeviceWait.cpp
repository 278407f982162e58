#include "DeviceWait.h"

#include <mutex>

namespace {

// As often as the library tries to open the device again.
constexpr int kWatchSeconds = 5;

// A job the library is processing that has not reached the driver yet: the
// driver's job data is set from the job's start to its end.
void tellWaitingJob(pappl_job_t* job, void* printer)
{
    if (papplJobGetState(job) != IPP_JSTATE_PROCESSING || papplJobGetData(job) != nullptr)
        return;
    papplJobSetMessage(job,
                       "Waiting for the printer: its device %s cannot be opened (is it "
                       "connected and switched on?)",
                       papplPrinterGetDeviceURI(static_cast<pappl_printer_t*>(printer)));
}

// The library stops a printer while it cannot open its device for a job.
void watchPrinter(pappl_printer_t* printer, void*)
{
    if (papplPrinterGetState(printer) != IPP_PSTATE_STOPPED)
        return;
    papplPrinterIterateActiveJobs(printer, tellWaitingJob, printer, 1, 0);
}

bool watchPrinters(pappl_system_t* system, void*)
{
    papplSystemIteratePrinters(system, watchPrinter, nullptr);
    return true;
}

} // namespace

void WatchDeviceWaits(pappl_system_t* system)
{
    static std::once_flag started;
    std::call_once(started, [system] {
        papplSystemAddTimerCallback(system, 0, kWatchSeconds, watchPrinters, nullptr);
    });
}
