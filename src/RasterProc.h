#pragma once
// The job driver: one per filter process. Opens the raster stream and the PPD,
// reads the job settings and runs the document loop; each page goes through
// the page pipeline.

#include <csignal>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <memory>

#include "PagePipeline.h"

class RasterInput;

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
    bool PageProc();
    bool EndPage();
    void EndDoc();
    void ReportDamagedStream();

    bool Canceled() const { return *s_Cancel != 0; }
    void Cancel() { *s_Cancel = 1; }

    int fd = 0;
    std::unique_ptr<RasterInput> input;
    ppd_file_t* ppd = nullptr;
    // The page header, the job settings, the status reader and the card under way.
    std::unique_ptr<PagePipeline> pages;
    int argc;
    char** argv;
};
