#pragma once
// The page level of a job, the same for every front end: a page starts from
// its raster header, its lines are read into a page image, rendered and handed
// to the card printer, which prints when the page completes a card; the page
// ends with the printer's status in bidirectional jobs and a 1-second pause.
// The CUPS filter drives it from a raster stream, the printer application from
// the pages its library hands over.
//
// Everything a job changes is its own (the cancel flag, the status reader, the
// link, the spooler's messages and the caches of the thread's job), so that a
// process may run jobs on several printers at once, one thread each.

#include <csignal>
#include <cups/raster.h>

#include <memory>

#include "Job/JobInfo.h"
#include "Status/StatusHandler.h"

class CardPrinter;
class Render;
class xImage;

// The pixels of the current page, line by line from the top.
class PageLines {
public:
    virtual ~PageLines() = default;
    // Fills the next line of `length` bytes; false when the page's data ended early.
    virtual bool Read(unsigned char* line, unsigned length) = 0;
};

class PagePipeline {
public:
    explicit PagePipeline(volatile sig_atomic_t* cancelFlag);
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // The job's settings, filled once before the first page; every copy
    // points at Header().
    JobInfo& Settings() { return jobInfo; }
    // The front end puts each page's header here before StartPage.
    cups_page_header2_t& Header() { return header; }
    int PageCount() const { return pageCount; }
    // The front of a two-sided card waits for its back.
    bool CardPending() const { return printer != nullptr; }

    // The header of the next page, checked as PageProc checks it before any
    // memory is spent on the page: false, with the spooler told why, when the
    // model cannot print it.
    bool AcceptsPage(const cups_page_header2_t& next) const;
    // False ends the job at once.
    bool StartPage();
    // False stops the job: the front end sets the cancel flag.
    bool PageProc(PageLines& lines);
    // The same for a front end that is handed the page line by line: after
    // StartPage, OpenPage makes the page's image (false, with the spooler
    // told why, when it cannot), each line is copied straight into
    // OpenPageLine(y) (null beyond the page), and ProcessOpenPage processes
    // it as PageProc does.
    bool OpenPage();
    unsigned char* OpenPageLine(unsigned y);
    bool ProcessOpenPage();
    bool EndPage();
    // At document end: a two-sided job with an odd number of pages prints its
    // last front alone.
    void PrintLeftover();

    bool Canceled() const { return *m_cancel != 0; }
    void Cancel() { *m_cancel = 1; }

private:
    void LogPageHeader();
    bool ProcessPage(std::unique_ptr<xImage> image);
    void CountPrintedCard();
    std::unique_ptr<xImage> CreatePageImage(PageLines& lines);
    // The page image at the header's size, its pixels not yet written; null
    // (the spooler told) when memory runs out.
    std::unique_ptr<xImage> NewPageImage();
    // A page whose image could not be made stops the job.
    bool RefuseUnreadPage();
    std::unique_ptr<Render> CreateRender();
    std::unique_ptr<CardPrinter> CreatePrinter();

    volatile sig_atomic_t* m_cancel;
    cups_page_header2_t header {};
    int pageCount = 0;
    int cardCount = 0; // cards sent, for the progress shown in the spooler
    JobInfo jobInfo;
    StatusHandler statusHandler;
    std::unique_ptr<CardPrinter> printer; // the card being built; null between cards
    std::unique_ptr<xImage> openPage;     // the page being handed over line by line
};
