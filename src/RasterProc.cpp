#include "RasterProc.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Log/LogLocation.h"
#include "Log/log4z.h"

RasterProc* RasterProc::s_instance = nullptr;
volatile sig_atomic_t* RasterProc::s_Cancel = nullptr;

RasterProc* RasterProc::CreateInstance(int argc, char** argv, volatile sig_atomic_t* cancelFlag)
{
    if (s_instance != nullptr)
        return s_instance;
    s_Cancel = cancelFlag;
    s_instance = new RasterProc(argc, argv);
    return s_instance;
}

RasterProc::RasterProc(int argc, char** argv) : argc(argc), argv(argv)
{
    // The log folder and file get 0755 and 0644 whatever umask the spooler runs us with.
    mode_t oldMask = umask(022);
    const char* folder = kelvoLogDir();
    // Each job's log starts empty.
    log4zTruncateLogFile(folder, "cp");
    ILog4zManager* log = ILog4zManager::getInstance();
    log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, folder);
    log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
    log->start();
    umask(oldMask);
}

RasterProc::~RasterProc()
{
    s_instance = nullptr;
    ILog4zManager::getInstance()->stop();
}

void RasterProc::Process()
{
    bool ok = StartDoc();
    while (!Canceled()) {
        if (cupsRasterReadHeader2(raster, &header) == 0)
            break;
        if (!ok)
            break;
        if (!StartPage())
            break;
        ok = PageProc();
        if (!ok)
            Cancel();
        if (!EndPage())
            Cancel();
        LOGFMTD("******************************Finished page %d ******************************",
                pageCount);
    }
    EndDoc();
    LOGFMTD("EndDoc out and finish job");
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
    InitializeSetting(argv[5]);
    jobInfo.Initialize(ppd, argv[1]);
    return true;
}

bool RasterProc::CheckArgc()
{
    if (argc == 6 || argc == 7)
        return true;
    LOGFMTE("rastertokelvo job-id user title copies options [file]");
    return false;
}

bool RasterProc::OpenPageStream()
{
    if (argc == 7) {
        fd = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd == -1) {
            fd = 0;
            LOGFMTE("ERROR: Unable to open raster file");
            sleep(1);
            return false;
        }
    } else {
        fd = 0;
    }
    raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (raster == nullptr) {
        LOGFMTD("cupsRasterOpen failed.");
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
        return false;
    }
    return true;
}

void RasterProc::InitializeSetting(char* options)
{
    LOGFMTD("InitializeSetting method in.");
    ppdMarkDefaults(ppd);
    cups_option_t* list = nullptr;
    int count = cupsParseOptions(options, 0, &list);
    if (count > 0 && list != nullptr)
        cupsMarkOptions(ppd, count, list);
    cupsFreeOptions(count, list);
}

bool RasterProc::StartPage()
{
    LOGFMTD("StartPage method in.");
    ++pageCount;
    if (Canceled())
        return false;
    jobInfo.SetPage(pageCount);
    jobInfo.SetHeader(&header);
    LogPageHeader();
    return true;
}

void RasterProc::LogPageHeader()
{
    LOGFMTD("******************************Start Page %d ******************************",
            pageCount);
    LOGFMTD("Duplex = %d", header.Duplex);
    LOGFMTD("HWResolution = [ %d %d ]", header.HWResolution[0], header.HWResolution[1]);
    LOGFMTD("ImagingBoundingBox = [ %d %d %d %d ]", header.ImagingBoundingBox[0],
            header.ImagingBoundingBox[1], header.ImagingBoundingBox[2],
            header.ImagingBoundingBox[3]);
    LOGFMTD("Margins = [ %d %d ]", header.Margins[0], header.Margins[1]);
    LOGFMTD("ManualFeed = %d", header.ManualFeed);
    LOGFMTD("MediaPosition = %d", header.MediaPosition);
    LOGFMTD("NumCopies = %d", header.NumCopies);
    LOGFMTD("Orientation = %d", header.Orientation);
    LOGFMTD("PageSize = [ %d %d ]", header.PageSize[0], header.PageSize[1]);
    LOGFMTD("cupsWidth = %d", header.cupsWidth);
    LOGFMTD("cupsHeight = %d", header.cupsHeight);
    LOGFMTD("cupsMediaType = %d", header.cupsMediaType);
    LOGFMTD("cupsBitsPerColor = %d", header.cupsBitsPerColor);
    LOGFMTD("cupsBitsPerPixel = %d", header.cupsBitsPerPixel);
    LOGFMTD("cupsBytesPerLine = %d", header.cupsBytesPerLine);
    LOGFMTD("cupsColorOrder = %d", header.cupsColorOrder);
    LOGFMTD("cupsColorSpace = %d", header.cupsColorSpace);
    LOGFMTD("cupsCompression = %d", header.cupsCompression);
}

// Cards are not printed yet: the page's pixels are read and dropped.
bool RasterProc::PageProc()
{
    LOGFMTD("PageProc method in.");
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (unsigned int y = 0; y < header.cupsHeight; ++y) {
        if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == 0) {
            LOGFMTE("cupsRasterReadPixels error.");
            return false;
        }
    }
    return true;
}

bool RasterProc::EndPage()
{
    LOGFMTD("EndPage method in.");
    if (Canceled())
        return false;
    sleep(1);
    return true;
}

void RasterProc::EndDoc()
{
    LOGFMTD("EndDoc method in.");
    if (ppd != nullptr) {
        ppdClose(ppd);
        ppd = nullptr;
    }
    if (raster != nullptr) {
        cupsRasterClose(raster);
        raster = nullptr;
    }
    if (fd != 0) {
        close(fd);
        fd = 0;
    }
    if (pageCount == 0)
        LOGFMTE("No pages were found.");
}
