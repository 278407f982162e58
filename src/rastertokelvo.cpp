// CUPS filter for the Kelvo card printers:
//   rastertokelvo job-id user title copies options [file]
// Reads CUPS raster pages, writes the printer's command stream to standard
// output and records everything in its own log. Always exits with status 0.

#include <csignal>

#include "Log/log4z.h"
#include "RasterProc.h"

namespace {

volatile sig_atomic_t Canceled = 0;

void CancelJob(int)
{
    Canceled = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    struct sigaction action {};
    action.sa_handler = CancelJob;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Canceled = 0;
    RasterProc* proc = RasterProc::CreateInstance(argc, argv, &Canceled);
    if (proc == nullptr) {
        LOGFMTD("Create RasterProc instance failed!!");
        return 0;
    }
    proc->Process();
    delete proc;
    return 0;
}
