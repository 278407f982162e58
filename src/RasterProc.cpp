/*
 * Runs one print job from the filter's arguments to the end of its raster stream. Process opens
 * the stream and the PPD through StartDoc, then takes each page header in turn and lets the
 * pipeline start, process and end that page; EndDoc releases what was opened whether or not the
 * start succeeded. One cancel flag is shared by this driver, the stream reader, the pipeline and
 * StatusHandler. A failed PageProc or EndPage sets that flag too, so it ends the loop just as an
 * outside cancel does.
 */
#include "RasterProc.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Job/SpoolerMessage.h"
#include "JobLog.h"
#include "Log/log4z.h"
#include "RasterInput.h"
#include "Status/StatusHandler.h"

RasterProc* RasterProc::s_instance = nullptr;
volatile sig_atomic_t* RasterProc::s_Cancel = nullptr;

RasterProc* RasterProc::CreateInstance(int argc, char** argv, volatile sig_atomic_t* cancelFlag)
{
    // Later calls return the living instance and ignore their arguments.
    if (s_instance != nullptr)
        return s_instance;
    // Must be set before the constructor runs, which hands s_Cancel to the pipeline.
    s_Cancel = cancelFlag;
    StatusHandler::s_Cancel = cancelFlag;
    s_instance = new RasterProc(argc, argv);
    return s_instance;
}

RasterProc::RasterProc(int argc, char** argv)
    : pages(std::make_unique<PagePipeline>(s_Cancel)), argc(argc), argv(argv)
{
    StartJobLog();
}

RasterProc::~RasterProc()
{
    // The card under way goes while the logger still runs.
    pages.reset();
    s_instance = nullptr;
    StopJobLog();
}

void RasterProc::Process()
{
    bool ok = StartDoc();
    while (!Canceled()) {
        // A null input means the stream never opened. A refused header ends the loop either way,
        // and is reported only after a good start, an unclean end and no cancel.
        if (input == nullptr || !input->ReadHeader(pages->Header())) {
            if (ok && input != nullptr && !input->EndedCleanly() && !Canceled())
                ReportDamagedStream();
            break;
        }
        // Reached after a failed PPD open: the stream is there and its first header was read, but
        // no page starts.
        if (!ok)
            break;
        if (!StartPage())
            break;
        ok = PageProc();
        if (!ok)
            Cancel();
        // EndPage runs even when PageProc failed; the flag then stops the loop before another
        // header is read.
        if (!EndPage())
            Cancel();
        LOGFMTD("******************************Finished page %d ******************************",
                pages->PageCount());
    }
    EndDoc();
    LOGFMTD("EndDoc out and finish job");
}

// A header libcups rejects after the first page cuts the job short: the
// pages after it are lost, and a two-sided card whose front waits is not
// printed as a one-sided one (the job is stopped, so no leftover print).
void RasterProc::ReportDamagedStream()
{
    const int page = pages->PageCount();
    LOGFMTE("The raster stream holds a page header that cannot be read after page %d", page);
    if (page == 0)
        return; // said at document end: the job holds no page
    Cancel();
    if (pages->CardPending())
        spoolerError("The raster stream is damaged after page %d: its card and the pages after it "
                     "were not printed",
                     page);
    else
        spoolerError("The raster stream is damaged after page %d: the pages after it were not "
                     "printed",
                     page);
}

bool RasterProc::StartDoc()
{
    LOGFMTD("StartDoc method in.");
    setbuf(stderr, nullptr);
    if (!CheckArgc())
        return false;
    if (!OpenPageStream())
        return false;
    if (!GetPPD())
        return false;
    // CheckArgc has made sure argv[5] exists. The job's choices are marked in the PPD before the
    // settings are given it.
    InitializeSetting(argv[5]);
    pages->Settings().Initialize(ppd, argv[1]);
    return true;
}

bool RasterProc::CheckArgc()
{
    // argc counts the program name: 6 means the stream comes on standard input, 7 that argv[6]
    // names a file.
    if (argc == 6 || argc == 7)
        return true;
    LOGFMTE("rastertokelvo job-id user title copies options [file]");
    spoolerError("Usage: rastertokelvo job-id user title copies options [file]");
    return false;
}

bool RasterProc::OpenPageStream()
{
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd == -1) {
            // 0 also tells EndDoc that there is no descriptor to close.
            fd = 0;
            LOGFMTE("ERROR: Unable to open raster file");
            spoolerError("Unable to open the raster file %s: nothing was printed", argv[6]);
            sleep(1);
            return false;
        }
    } else {
        fd = 0;
    }
    input = std::make_unique<RasterInput>(fd, s_Cancel);
    if (input->Raster() == nullptr) {
        // Process takes a null input as nothing to read.
        input.reset();
        LOGFMTD("cupsRasterOpen failed.");
        // A job cancelled before its stream began is no faulty stream.
        if (Canceled())
            return false;
        spoolerError("The job is not a CUPS raster stream: nothing was printed");
        return false;
    }
    return true;
}

bool RasterProc::GetPPD()
{
    ppd = ppdOpenFile(getenv("PPD"));
    if (ppd == nullptr) {
        LOGFMTE("The PPD file could not be opened.");
        int line = 0;
        ppd_status_t status = ppdLastError(&line);
        LOGFMTD("%s on line %d.", ppdErrorString(status), line);
        spoolerError("The printer's PPD file could not be opened (%s on line %d): nothing was "
                     "printed",
                     ppdErrorString(status), line);
        return false;
    }
    return true;
}

void RasterProc::InitializeSetting(char* options)
{
    LOGFMTD("InitializeSetting method in.");
    // Defaults first, so that the job's own options override them.
    ppdMarkDefaults(ppd);
    cups_option_t* list = nullptr;
    int count = cupsParseOptions(options, 0, &list);
    if (count > 0 && list != nullptr)
        cupsMarkOptions(ppd, count, list);
    cupsFreeOptions(count, list);
}

bool RasterProc::StartPage() { return pages->StartPage(); }

bool RasterProc::PageProc() { return pages->PageProc(*input); }

bool RasterProc::EndPage() { return pages->EndPage(); }

void RasterProc::EndDoc()
{
    LOGFMTD("EndDoc method in.");
    pages->PrintLeftover();
    if (ppd != nullptr) {
        ppdClose(ppd);
        ppd = nullptr;
    }
    // The reader goes before the descriptor it was built on is closed.
    input.reset();
    if (fd != 0) {
        close(fd);
        fd = 0;
    }
    if (pages->PageCount() == 0) {
        LOGFMTE("No pages were found.");
        // Said only when no earlier error explains it and nobody cancelled the job.
        if (!spoolerJobFailed() && !Canceled())
            spoolerError("The job holds no page the printer can print");
    }
}
