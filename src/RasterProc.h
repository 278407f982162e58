#pragma once
// The job driver: one per filter process. Opens the raster stream and the PPD,
// reads the job settings and runs the document and page loops.

#include <csignal>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <memory>

#include "Job/JobInfo.h"
#include "Status/StatusHandler.h"

class CardPrinter;
class Render;
class xImage;

class RasterProc {
public:
    static RasterProc* CreateInstance(int argc, char** argv, volatile sig_atomic_t* cancelFlag);
    ~RasterProc();
    RasterProc(const RasterProc&) = delete;
    RasterProc& operator=(const RasterProc&) = delete;

    void Process();

    static RasterProc* s_instance;
    static volatile sig_atomic_t* s_Cancel;

private:
    RasterProc(int argc, char** argv);

    bool StartDoc();
    bool CheckArgc();
    bool OpenPageStream();
    bool GetPPD();
    void InitializeSetting(char* options);
    bool StartPage();
    void LogPageHeader();
    bool PageProc();
    bool EndPage();
    void CountPrintedCard();
    void EndDoc();

    std::unique_ptr<xImage> CreatePageImage();
    std::unique_ptr<Render> CreateRender();
    std::unique_ptr<CardPrinter> CreatePrinter();
    bool IsPageHeaderSane();

    bool Canceled() const { return *s_Cancel != 0; }
    void Cancel() { *s_Cancel = 1; }

    int fd = 0;
    cups_raster_t* raster = nullptr;
    cups_page_header2_t header {};
    ppd_file_t* ppd = nullptr;
    int pageCount = 0;
    int cardCount = 0;   // cards started, for the progress shown in the spooler
    JobInfo jobInfo;
    StatusHandler statusHandler;
    std::unique_ptr<CardPrinter> printer;   // the card being built; null between cards
    int argc;
    char** argv;
};
