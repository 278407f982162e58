#pragma once
// Job settings for tests, read the way the filter reads them: from a real PPD
// with the job's options marked over its defaults.

#include <cups/cups.h>
#include <cups/ppd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Job/JobInfo.h"
#include "support/FilterRunner.h"

namespace kelvo::test {

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using PpdPtr = std::unique_ptr<ppd_file_t, PpdCloser>;

// Opens a PPD and marks its defaults and then the options ("Rbn=YMCK Bidi=On").
inline PpdPtr openMarkedPpd(const std::string& path, const std::string& options = "")
{
    PpdPtr ppd(ppdOpenFile(path.c_str()));
    if (!ppd)
        throw std::runtime_error("cannot open PPD " + path);
    ppdMarkDefaults(ppd.get());
    cups_option_t* list = nullptr;
    int count = cupsParseOptions(options.c_str(), 0, &list);
    if (count > 0)
        cupsMarkOptions(ppd.get(), count, list);
    cupsFreeOptions(count, list);
    return ppd;
}

// Settings of a job on one of the bundled PPDs ("k210c", "k210rw", "q452",
// "vu5820"), positioned on a page with the given header.
inline JobInfo makeJobInfo(const std::string& model, const std::string& options, int page,
                           cups_page_header2_t* header)
{
    PpdPtr ppd = openMarkedPpd(ppdPath(model), options);
    JobInfo job(ppd.get(), "1");
    job.SetPage(page);
    job.SetHeader(header);
    return job;
}

} // namespace kelvo::test
