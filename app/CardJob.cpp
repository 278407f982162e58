#include "CardJob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "DeviceLink.h"
#include "DeviceTurn.h"
#include "Image/IccTransforms.h"
#include "Image/JobLocal.h"
#include "JobLog.h"
#include "JobMessages.h"
#include "JobSettings.h"
#include "Log/LogLocation.h"
#include "Log/log4z.h"
#include "ModelDrivers.h"
#include "PagePipeline.h"
#include "Ribbon/AreaMaskCache.h"
#include "Ribbon/MaskCache.h"

namespace cardjob {

namespace {

// The logs of this many jobs before the current one are kept.
constexpr int kKeptJobLogs = 100;

// A page kept for the further copies, read back line by line.
class KeptLines : public PageLines {
public:
    explicit KeptLines(std::FILE* kept) : m_kept(kept) {}
    bool Read(unsigned char* line, unsigned length) override
    {
        return std::fread(line, 1, length, m_kept) == length;
    }

private:
    std::FILE* m_kept;
};

// The folder of the jobs' logs: "kelvo-printer-app" in the log folder
// (KELVO_LOG_DIR), which only the application's user can read.
std::string jobLogFolder()
{
    const std::string parent = logFolderWithSeparator(kelvoLogDir());
    mkdir(parent.c_str(), 0755);
    const std::string folder = parent + "kelvo-printer-app";
    mkdir(folder.c_str(), 0700);
    return folder;
}

// "PRINTER-job-ID.log": job ids count per printer. A printer's name may hold
// any character; only letters, digits, '-', '_' and '.' are kept.
std::string jobLogName(const std::string& folder, const char* printer, int jobId)
{
    std::string name;
    for (const char* c = printer; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) || std::strchr("-_.", *c) ? *c : '_';
    return folder + "/" + name + "-job-" + std::to_string(jobId) + ".log";
}

// The job's log, emptied at its start; the log of the printer's job
// kKeptJobLogs before goes.
std::string openJobLog(pappl_job_t* job)
{
    const std::string folder = jobLogFolder();
    StartSharedLog(folder, "kelvo-printer-app");
    const char* printer = papplPrinterGetName(papplJobGetPrinter(job));
    const int id = papplJobGetID(job);
    if (id > kKeptJobLogs)
        unlink(jobLogName(folder, printer, id - kKeptJobLogs).c_str());
    return jobLogName(folder, printer, id);
}

// Everything a job holds from its start to its end, released in reverse. A
// job owns all it changes, so that jobs on other printers run at the same
// time on threads of their own.
struct RunningJob {
    RunningJob(pappl_job_t* job, pappl_device_t* device, std::unique_ptr<DeviceTurn> deviceTurn)
        : turn(std::move(deviceTurn)), messages(job), sink(messages), link(job, device, &cancel),
          installedLink(link), logName(openJobLog(job)), log(logName)
    {
        if (log.isOpen())
            papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Job log: %s", logName.c_str());
        else
            spoolerWarning("The job log %s cannot be written: this job keeps no log",
                           logName.c_str());
        pages = std::make_unique<PagePipeline>(&cancel);
    }

    // Held to the end: released after everything that uses the device.
    std::unique_ptr<DeviceTurn> turn;
    volatile sig_atomic_t cancel = 0;
    JobMessages messages;
    ScopedSpoolerSink sink;
    DeviceLink link;
    ScopedPrinterLink installedLink;
    IccTransforms transforms;
    JobLocal<IccTransforms>::Scope installedTransforms {transforms};
    MaskCache masks;
    JobLocal<MaskCache>::Scope installedMasks {masks};
    AreaMaskCache areaMasks;
    JobLocal<AreaMaskCache>::Scope installedAreaMasks {areaMasks};
    std::string logName;
    ScopedThreadLog log;
    std::unique_ptr<PagePipeline> pages;
    // The lines of the open page the library has handed over; the others
    // are blank (0) when the page is printed.
    std::vector<bool> linesWritten;
    int copies = 1;
    // The pages of the document, kept on disk for the further copies.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> kept {nullptr, std::fclose};
};

// The end of a page, as the filter's document loop ends it: a page that
// failed stops the job. False once the job stops.
bool finishPage(PagePipeline& pages, bool processed)
{
    if (!processed)
        pages.Cancel();
    if (!pages.EndPage())
        pages.Cancel();
    LOGFMTD("******************************Finished page %d ******************************",
            pages.PageCount());
    return !pages.Canceled();
}

// A kept page through the pipeline. False once the job stops.
bool printKeptPage(PagePipeline& pages, std::FILE* kept)
{
    if (!pages.StartPage()) {
        pages.Cancel();
        return false;
    }
    KeptLines lines(kept);
    return finishPage(pages, pages.PageProc(lines));
}

// A page kept for the further copies: its header, then its lines as the
// library handed them over.
bool keepPage(std::FILE* kept, PagePipeline& pages)
{
    const cups_page_header2_t& header = pages.Header();
    if (std::fwrite(&header, sizeof header, 1, kept) != 1)
        return false;
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        const unsigned char* line = pages.OpenPageLine(y);
        if (line == nullptr ||
            std::fwrite(line, 1, header.cupsBytesPerLine, kept) != header.cupsBytesPerLine)
            return false;
    }
    return true;
}

// The header of the next kept page; false at the end of the document. Every
// header was checked when the page came in.
bool readKeptHeader(std::FILE* kept, cups_page_header2_t& header)
{
    return std::fread(&header, sizeof header, 1, kept) == 1;
}

// Every further copy prints the document again as a job of its own would:
// its pages counted from 1, a last lone front printed alone.
void printCopies(RunningJob& run)
{
    if (!run.kept)
        return;
    for (int copy = 2; copy <= run.copies; ++copy) {
        auto again = std::make_unique<PagePipeline>(&run.cancel);
        again->Settings() = run.pages->Settings();
        run.pages = std::move(again);
        std::rewind(run.kept.get());
        while (readKeptHeader(run.kept.get(), run.pages->Header())) {
            if (!printKeptPage(*run.pages, run.kept.get()))
                return;
        }
        run.pages->PrintLeftover();
    }
}

// The library prints an image once per copy itself; a raster document comes
// page by page once, and its copies are the driver's.
bool driverPrintsCopies(pappl_job_t* job)
{
    const char* format = papplJobGetFormat(job);
    return format != nullptr &&
           (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

RunningJob* runningJob(pappl_job_t* job) { return static_cast<RunningJob*>(papplJobGetData(job)); }

// A job cancelled by its user stops at the pipeline's next test of the flag.
bool canceled(pappl_job_t* job, RunningJob& run)
{
    if (papplJobIsCanceled(job))
        run.cancel = 1;
    return run.cancel != 0;
}

// Nothing a step throws may cross the library's C callbacks: it fails the
// step's job, with the reason in the job's log and message.
template <typename Step> bool guarded(pappl_job_t* job, const char* step, Step&& run)
{
    const char* why = "unknown error";
    try {
        return run();
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s failed: %s", step, why);
    papplJobSetMessage(job, "The job failed: %s", why);
    if (RunningJob* run = runningJob(job))
        run->cancel = 1;
    return false;
}

bool startJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device)

{
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const ModelRow* model = DriverModel(papplPrinterGetDriverName(printer));
    if (model == nullptr)
        return false;
    std::unique_ptr<DeviceTurn> turn = DeviceTurn::Take(job);
    if (!turn)
        return false;
    auto run = std::make_unique<RunningJob>(job, device, std::move(turn));
    LOGFMTD("Job %d on printer %s", papplJobGetID(job), papplPrinterGetName(printer));
    LoadJobSettings(run->pages->Settings(), job, *options, *model);
    // The library leaves the copies of a raster document to the driver: its
    // pages are kept on disk and the document is printed that many times.
    if (driverPrintsCopies(job) && options->copies > 1) {
        run->copies = options->copies;
        run->kept.reset(std::tmpfile());
        if (!run->kept) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "No room for the pages of the copies: %s",
                        std::strerror(errno));
            papplJobSetMessage(job, "The copies cannot be kept: %s", std::strerror(errno));
            return false;
        }
    }
    papplJobSetData(job, run.release());
    return true;
}

// The page header comes from the client: it is checked against the model as
// the filter checks it before any memory is spent on the page.
bool startPage(pappl_job_t* job, pappl_pr_options_t* options)
{
    RunningJob* run = runningJob(job);
    if (run == nullptr || canceled(job, *run))
        return false;
    if (!run->pages->AcceptsPage(options->header)) {
        run->cancel = 1;
        return false;
    }
    // The lines go straight into the page's image as they come.
    run->pages->Header() = options->header;
    if (!run->pages->StartPage() || !run->pages->OpenPage()) {
        run->pages->Cancel();
        return false;
    }
    run->linesWritten.assign(options->header.cupsHeight, false);
    return true;
}

bool writeLine(pappl_job_t* job, unsigned y, const unsigned char* line)
{
    RunningJob* run = runningJob(job);
    if (run == nullptr || canceled(job, *run))
        return false;
    unsigned char* target = run->pages->OpenPageLine(y);
    if (target == nullptr)
        return false;
    std::memcpy(target, line, run->pages->Header().cupsBytesPerLine);
    run->linesWritten[y] = true;
    return true;
}

bool endPage(pappl_job_t* job)
{
    RunningJob* run = runningJob(job);
    if (run == nullptr || canceled(job, *run))
        return false;
    PagePipeline& pages = *run->pages;
    for (unsigned y = 0; y < run->linesWritten.size(); ++y) {
        if (!run->linesWritten[y])
            std::memset(pages.OpenPageLine(y), 0, pages.Header().cupsBytesPerLine);
    }
    if (run->kept && !keepPage(run->kept.get(), pages)) {
        papplJobSetMessage(job, "The copies cannot be kept: %s", std::strerror(errno));
        return false;
    }
    return finishPage(pages, pages.ProcessOpenPage());
}

// The job is reported as completed only when every card went out; a card
// that was not printed aborts it.
bool endJob(pappl_job_t* job)
{
    std::unique_ptr<RunningJob> run(runningJob(job));
    papplJobSetData(job, nullptr);
    if (!run)
        return false;
    if (!canceled(job, *run)) {
        run->pages->PrintLeftover();
        printCopies(*run);
    }
    LOGFMTD("EndDoc out and finish job");
    return !run->messages.failed && !canceled(job, *run);
}

} // namespace

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device)
{
    return guarded(job, "Starting the job", [&] { return startJob(job, options, device); });
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned)
{
    return guarded(job, "Starting a page", [&] { return startPage(job, options); });
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
               const unsigned char* line)
{
    return guarded(job, "Reading a page", [&] { return writeLine(job, y, line); });
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned)
{
    return guarded(job, "Printing a page", [&] { return endPage(job); });
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*)
{
    // The job's state is released whatever happens in its last cards.
    return guarded(job, "Ending the job", [&] { return endJob(job); });
}

} // namespace cardjob
