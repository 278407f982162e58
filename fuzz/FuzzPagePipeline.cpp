// libFuzzer target: a raster stream through the page pipeline, in process,
// as a front end drives it: the job's settings come from the model's PPD and
// options (read once per model and option set), the printer is the in-memory
// link, and a page ends without its one-second pause. The first byte chooses
// the model and the job's options, the rest is the raster stream, read from
// memory; a page larger than a small bound ends the job, so that every input
// takes milliseconds (the header checks of large pages are the hostile-input
// tests' work). Whatever the stream holds, the printer stream must decode,
// and every card fed must be ejected.

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Command/PrinterLink.h"
#include "FuzzSupport.h"
#include "Job/SpoolerMessage.h"
#include "PagePipeline.h"
#include "StreamDecoder.h"
#include "support/MemoryLink.h"

// Every page of a job ends with a one-second pause, which would leave the
// fuzzer idle; the target's own definition takes the place of the C library's.
extern "C" unsigned int sleep(unsigned int) { return 0; }

namespace {

const char* const kModels[] = {"k210c", "k210rw", "q452", "vu5820"};
// clang-format off
const char* const kOptions[] = {
    "",
    "DualSidePrinting=On",
    "ResolutionColor=300x600 ResolutionMono=300x1200",
    "DualSidePrinting=On Rotation=Both Erase=ISO EraseBack=Magnetic",
    "Rbn=KOnly MonoPrint=On Halftone=LineScreen",
    "Rbn=YMCKOHalf CMS=Off",
    "Rbn=YMCKHalf PrintArea=Colour",
    "Rbn=YMCK PrintArea=Rewritable HorOffsetOfErasable=Plus30 VerOffsetOfErasable=Minus30",
};
// clang-format on
// Pages of at most this many pixels are read; the renderer still brings each
// to the card's full size.
constexpr uint64_t kMaxPagePixels = 256 * 256;
// At most this many pages per input.
constexpr int kMaxPages = 4;

// The settings of every model and option set, read from the PPDs as the
// filter reads them.
std::vector<JobInfo> g_settings;

JobInfo ReadSettings(const std::string& model, const char* options)
{
    ppd_file_t* ppd = ppdOpenFile(kelvo::fuzz::ppdPath(model).c_str());
    if (ppd == nullptr)
        kelvo::fuzz::fail("cannot open the %s PPD", model.c_str());
    ppdMarkDefaults(ppd);
    cups_option_t* list = nullptr;
    const int count = cupsParseOptions(options, 0, &list);
    cupsMarkOptions(ppd, count, list);
    cupsFreeOptions(count, list);
    JobInfo settings(ppd, "1");
    ppdClose(ppd);
    return settings;
}

// The raster stream of the input, handed to libcups from memory.
struct MemoryStream {
    const uint8_t* data;
    size_t left;

    static ssize_t Read(void* context, unsigned char* buffer, size_t length)
    {
        auto* stream = static_cast<MemoryStream*>(context);
        const size_t n = std::min(length, stream->left);
        std::memcpy(buffer, stream->data, n);
        stream->data += n;
        stream->left -= n;
        return static_cast<ssize_t>(n);
    }
};

class RasterLines : public PageLines {
public:
    explicit RasterLines(cups_raster_t* raster) : m_raster(raster) {}
    bool Read(unsigned char* line, unsigned length) override
    {
        return cupsRasterReadPixels(m_raster, line, length) != 0;
    }

private:
    cups_raster_t* m_raster;
};

// The spooler's lines are not looked at; the printer stream is.
class QuietSink : public SpoolerSink {
public:
    void Error(const std::string&) override {}
    void Warning(const std::string&) override {}
    void Info(const std::string&) override {}
    void SetState(const std::string&) override {}
    void ClearState(const std::string&) override {}
    void Page(int, int) override {}
};

void RunJob(const JobInfo& settings, cups_raster_t* raster)
{
    static volatile sig_atomic_t canceled;
    canceled = 0;
    PagePipeline pages(&canceled);
    pages.Settings() = settings;
    for (int page = 0; page < kMaxPages && !pages.Canceled(); ++page) {
        if (cupsRasterReadHeader2(raster, &pages.Header()) == 0)
            break;
        const cups_page_header2_t& header = pages.Header();
        if (uint64_t {header.cupsWidth} * header.cupsHeight > kMaxPagePixels)
            break;
        if (!pages.StartPage())
            break;
        RasterLines lines(raster);
        if (!pages.PageProc(lines))
            pages.Cancel();
        if (!pages.EndPage())
            pages.Cancel();
    }
    pages.PrintLeftover();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kelvo::fuzz::useBuildData();
    for (const char* model : kModels) {
        for (const char* options : kOptions)
            g_settings.push_back(ReadSettings(model, options));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Model = byte % 4, options = byte / 4, as the seeds are made.
    const unsigned choice = data[0];
    const JobInfo& settings =
        g_settings[(choice / std::size(kModels)) % std::size(kOptions) * std::size(kModels) +
                   choice % std::size(kModels)];

    MemoryStream stream {data + 1, size - 1};
    cups_raster_t* raster = cupsRasterOpenIO(MemoryStream::Read, &stream, CUPS_RASTER_READ);
    if (raster == nullptr)
        return 0;
    kelvo::test::MemoryLink link;
    {
        QuietSink sink;
        ScopedSpoolerSink useSink(sink);
        ScopedPrinterLink useLink(link);
        RunJob(settings, raster);
    }
    cupsRasterClose(raster);

    const kelvo::decode::Decoded decoded = kelvo::decode::decodeStream(link.written());
    if (!decoded.ok())
        kelvo::fuzz::fail("the printer stream does not decode at %zu: %s", decoded.error->offset,
                          decoded.error->message.c_str());
    long open = 0;
    for (const kelvo::decode::Command& cmd : decoded.commands) {
        if (cmd.op == kelvo::decode::Op::FeedCard)
            ++open;
        if (cmd.op == kelvo::decode::Op::OutCard && --open < 0)
            kelvo::fuzz::fail("a card is ejected that was not fed (offset %zu)", cmd.offset);
    }
    if (open != 0)
        kelvo::fuzz::fail("%ld fed card(s) not ejected", open);
    return 0;
}
