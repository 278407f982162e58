// libFuzzer target: a PPD and the job's options into the job settings. The
// input is the PPD text, a zero byte and the options text. Whatever they
// hold, every setting stays within the values the rest of the filter knows,
// and the page sizes derived from any page header stay non-negative.

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Job/JobInfo.h"

namespace {

struct PpdCloser {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

void expectWithin(const char* what, int value, int lo, int hi)
{
    if (value < lo || value > hi)
        kelvo::fuzz::fail("%s is %d, outside %d..%d", what, value, lo, hi);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const size_t ppdSize = strnlen(text, size);
    const std::string options(text + std::min(size, ppdSize + 1), text + size);

    kelvo::fuzz::MemFile ppdText("ppd");
    ppdText.write(text, ppdSize);
    std::unique_ptr<ppd_file_t, PpdCloser> ppd(ppdOpenFile(ppdText.path().c_str()));
    if (!ppd)
        return 0;
    ppdMarkDefaults(ppd.get());
    cups_option_t* list = nullptr;
    const int count = cupsParseOptions(options.c_str(), 0, &list);
    if (count > 0 && list != nullptr)
        cupsMarkOptions(ppd.get(), count, list);
    cupsFreeOptions(count, list);

    JobInfo job(ppd.get(), "1");
    expectWithin("printer",
                 job.Printer() == K210C || job.Printer() == K210RW || job.Printer() == Q452 ||
                     job.Printer() == VU5820,
                 1, 1);
    expectWithin("rotation", job.Rotate(), 0, 3);
    expectWithin("ribbon", job.Ribbon(), 0, 23);
    expectWithin("halftone", job.Halftone(), 0, 2);
    expectWithin("print temperature", job.RWPrtTemp(), 0, 20);
    expectWithin("speed", job.RWSpeed(), 0, 20);
    expectWithin("erasing temperature", job.RWEraseTemp(), 0, 20);
    expectWithin("print area", job.VU5820PrintArea(), 0, 2);
    expectWithin("back print area", job.VU5820PrintAreaB(), 0, 2);

    // Every page header resolution, from the options' bytes, in both orientations.
    cups_page_header2_t header {};
    for (int page = 1; page <= 2; ++page) {
        job.SetPage(page);
        job.SetHeader(&header);
        expectWithin("erase setting", job.RWErasing(), 0, 6);
        expectWithin("non-erasable margin", job.VU5820MarginOfNonErasable(), 0, 30);
        expectWithin("erasable margin", job.VU5820MarginOfErasable(), 0, 30);
        expectWithin("horizontal offset", job.VU5820HorOffsetOfErasable(), -30, 30);
        expectWithin("vertical offset", job.VU5820VerOffsetOfErasable(), -30, 30);
        std::memcpy(header.HWResolution, options.data(),
                    std::min(options.size(), sizeof header.HWResolution));
        header.cupsWidth = page == 1 ? 656 : 1016;
        header.cupsHeight = page == 1 ? 1016 : 656;
        expectWithin("page width", job.StdInputWidth(), 0, INT_MAX);
        expectWithin("page height", job.StdInputHeight(), 0, INT_MAX);
        // The K210RW has no colour or black panels: their sizes are 0.
        expectWithin("colour panel width", job.OutputColorWidth(), 0, 1324);
        expectWithin("colour panel height", job.OutputColorHeight(), 0, 4064);
        expectWithin("black panel height", job.OutputMonoHeight(), 0, 4064);
    }
    return 0;
}
