#include "CardJob.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceLink.h"
#include "JobMessages.h"
#include "JobLog.h"
#include "JobSettings.h"
#include "Log/log4z.h"
#include "ModelDrivers.h"
#include "PagePipeline.h"

namespace cardjob {

namespace {

std::mutex s_oneJobAtATime;

// A page as the library handed it over.
struct CollectedPage {
    cups_page_header2_t header {};
    std::vector<unsigned char> pixels;
};

// The collected page, read back line by line.
class CollectedLines : public PageLines {
public:
    explicit CollectedLines(const std::vector<unsigned char>& pixels) : m_pixels(pixels) {}
    bool Read(unsigned char* line, unsigned length) override
    {
        if (m_pixels.size() - m_at < length)
            return false;
        std::memcpy(line, m_pixels.data() + m_at, length);
        m_at += length;
        return true;
    }

private:
    const std::vector<unsigned char>& m_pixels;
    size_t m_at = 0;
};

// Everything a job holds from its start to its end, released in reverse; the
// job log stays open for the next job.
struct RunningJob {
    RunningJob(pappl_job_t* job, pappl_device_t* device)
        : turn(s_oneJobAtATime), messages(job), sink(messages), link(job, device, &cancel),
          installedLink(link)
    {
        StartJobLog();
        pages = std::make_unique<PagePipeline>(&cancel);
    }

    std::unique_lock<std::mutex> turn;
    volatile sig_atomic_t cancel = 0;
    JobMessages messages;
    ScopedSpoolerSink sink;
    DeviceLink link;
    ScopedPrinterLink installedLink;
    std::unique_ptr<PagePipeline> pages;
    CollectedPage page;
    int copies = 1;
    // The pages of the document, kept for the further copies.
    std::vector<CollectedPage> document;
};

// One page through the pipeline, as the filter's document loop runs it: a
// page that fails stops the job. False once the job stops.
bool printPage(PagePipeline& pages, const CollectedPage& page)
{
    pages.Header() = page.header;
    if (!pages.StartPage()) {
        pages.Cancel();
        return false;
    }
    CollectedLines lines(page.pixels);
    if (!pages.PageProc(lines))
        pages.Cancel();
    if (!pages.EndPage())
        pages.Cancel();
    LOGFMTD("******************************Finished page %d ******************************",
            pages.PageCount());
    return !pages.Canceled();
}

// Every further copy prints the document again as a job of its own would:
// its pages counted from 1, a last lone front printed alone.
void printCopies(RunningJob& run)
{
    for (int copy = 2; copy <= run.copies; ++copy) {
        auto again = std::make_unique<PagePipeline>(&run.cancel);
        again->Settings() = run.pages->Settings();
        run.pages = std::move(again);
        for (const CollectedPage& page : run.document) {
            if (!printPage(*run.pages, page))
                return;
        }
        run.pages->PrintLeftover();
    }
}

RunningJob* runningJob(pappl_job_t* job) { return static_cast<RunningJob*>(papplJobGetData(job)); }

// A job cancelled by its user stops at the pipeline's next test of the flag.
bool canceled(pappl_job_t* job, RunningJob& run)
{
    if (papplJobIsCanceled(job))
        run.cancel = 1;
    return run.cancel != 0;
}

} // namespace

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device)
{
    pappl_printer_t* printer = papplJobGetPrinter(job);
    const ModelRow* model = DriverModel(papplPrinterGetDriverName(printer));
    if (model == nullptr)
        return false;
    auto run = std::make_unique<RunningJob>(job, device);
    LOGFMTD("Job %d on printer %s", papplJobGetID(job), papplPrinterGetName(printer));
    LoadJobSettings(run->pages->Settings(), job, *options, *model);
    // The library leaves copies to the driver: the document is printed that many times.
    run->copies = std::max(options->copies, 1);
    papplJobSetData(job, run.release());
    return true;
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned)
{
    RunningJob* run = runningJob(job);
    if (run == nullptr || canceled(job, *run))
        return false;
    run->page.header = options->header;
    run->page.pixels.assign(
        static_cast<size_t>(options->header.cupsBytesPerLine) * options->header.cupsHeight, 0);
    return true;
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
               const unsigned char* line)
{
    RunningJob* run = runningJob(job);
    if (run == nullptr || y >= options->header.cupsHeight)
        return false;
    const size_t length = options->header.cupsBytesPerLine;
    std::memcpy(run->page.pixels.data() + y * length, line, length);
    return true;
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned)
{
    RunningJob* run = runningJob(job);
    if (run == nullptr || canceled(job, *run))
        return false;
    if (run->copies > 1)
        run->document.push_back(run->page);
    return printPage(*run->pages, run->page);
}

// The job is reported as completed only when every card went out; a card
// that was not printed aborts it.
bool EndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*)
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

} // namespace cardjob
