// CUPS filter for the Kelvo card printers:
//   rastertokelvo job-id user title copies options [file]
// Reads CUPS raster pages, writes the printer's command stream to standard
// output and records everything in its own log. Tells the spooler what
// happened on standard error; exits with status 1 when a card was not printed
// for any reason but the job's cancellation, else 0.

#include <csignal>

#include "Command/CupsFilterLink.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "RasterProc.h"

namespace {

volatile sig_atomic_t Canceled = 0;
// Set by SIGTERM only: a failed page also sets Canceled, but is no cancellation.
volatile sig_atomic_t Terminated = 0;

void CancelJob(int)
{
    Canceled = 1;
    Terminated = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    struct sigaction action {};
    action.sa_handler = CancelJob;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A log that reaches the file size limit fails its write (and the
    // spooler is warned) instead of ending the job.
    signal(SIGXFSZ, SIG_IGN);

    Canceled = 0;
    CupsFilterLink link(&Canceled);
    ScopedPrinterLink useLink(link);
    RasterProc* proc = RasterProc::CreateInstance(argc, argv, &Canceled);
    if (proc == nullptr) {
        LOGFMTD("Create RasterProc instance failed!!");
        return 0;
    }
    proc->Process();
    delete proc;
    return spoolerJobFailed() && !Terminated ? 1 : 0;
}
