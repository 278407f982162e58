// libFuzzer target: a raster stream through the page pipeline, in process,
// as the filter drives it: the job's settings come from the model's PPD and
// options (read once per model and option set), the stream is read by the
// filter's raster input from a memory file, the printer is the in-memory
// link, and a page ends without its one-second pause. The first byte chooses
// the model and the job's options, the rest is the raster stream. Every step
// of a card runs as on the printer's card, but on a card an eighth as large
// each way, with its masks to match, and a page beyond a small bound (in
// pixels and resolution) ends the job, so that every input takes a few
// milliseconds (the header checks of large pages and the real card sizes are
// the hostile-input and card-stream tests' work). Whatever the stream holds,
// the printer stream must decode, and every card fed must be ejected.

#include <FreeImage.h>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Command/PrinterLink.h"
#include "FuzzSupport.h"
#include "Job/SpoolerMessage.h"
#include "PagePipeline.h"
#include "RasterInput.h"
#include "support/MemoryLink.h"

// libcups allocates a raster line of the size a header claims before it
// checks the header; under AddressSanitizer such an allocation costs its
// whole size in page faults. Larger ones fail, as on a machine short of
// memory, and libcups refuses the header.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

namespace {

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
// The card's sides and its overlay are this many times smaller each way than
// the printer's.
constexpr int kCardShrink = 8;
// Pages of at most this many pixels, at resolutions up to the highest a
// model prints, are read; the renderer still brings each to the card's size
// at its resolution.
constexpr uint64_t kMaxPagePixels = 256 * 256;
constexpr unsigned kMaxResolution = 1200;
// At most this many pages per input.
constexpr int kMaxPages = 4;

// Each model's row with the smaller card, in the model table's order.
std::vector<ModelRow> g_cards;
// The settings of every model and option set, read from the PPDs as the
// filter reads them.
std::vector<JobInfo> g_settings;

// Across the card, a whole number of bytes of packed 1-bit pixels, and a
// scanline of 8-bit and 24-bit pixels without padding, as on the printers'.
template <typename Dots> Dots Across(Dots dots) { return dots / kCardShrink / 8 * 8; }
template <typename Dots> Dots Along(Dots dots) { return dots / kCardShrink; }

ModelRow SmallCard(const ModelRow& model)
{
    ModelRow card = model;
    card.stdWidth = Across(model.stdWidth);
    card.stdHeight = Along(model.stdHeight);
    if (card.overlay) {
        card.overlay->width = Across(model.overlay->width);
        card.overlay->height = Along(model.overlay->height);
    }
    return card;
}

// A mask file an eighth as large each way, at its bit depth: the loader
// still scales it to the card's exact size.
void ShrinkMask(const std::filesystem::path& from, const std::filesystem::path& to)
{
    FIBITMAP* mask = FreeImage_Load(FIF_BMP, from.c_str(), 0);
    if (mask == nullptr)
        kelvo::fuzz::fail("cannot read the mask %s", from.c_str());
    const unsigned bpp = FreeImage_GetBPP(mask);
    FIBITMAP* small =
        FreeImage_Rescale(mask, static_cast<int>(FreeImage_GetWidth(mask) / kCardShrink),
                          static_cast<int>(FreeImage_GetHeight(mask) / kCardShrink), FILTER_BOX);
    FreeImage_Unload(mask);
    if (small != nullptr && bpp == 1 && FreeImage_GetBPP(small) != 1) {
        FIBITMAP* oneBit = FreeImage_Threshold(small, 128);
        FreeImage_Unload(small);
        small = oneBit;
    }
    if (small == nullptr || !FreeImage_Save(FIF_BMP, small, to.c_str(), 0))
        kelvo::fuzz::fail("cannot write the mask %s", to.c_str());
    FreeImage_Unload(small);
}

// The build's data files for the smaller card, in a folder of the target's
// own: masks shrunk, colour profiles as they are.
void UseSmallCardData()
{
    namespace fs = std::filesystem;
    const fs::path data = std::getenv("KELVO_DATA_DIR");
    const fs::path small = fs::path(std::getenv("KELVO_LOG_DIR")) / "small-card-data";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path to = small / fs::relative(entry.path(), data);
        fs::create_directories(to.parent_path());
        if (entry.path().extension() == ".bmp")
            ShrinkMask(entry.path(), to);
        else
            fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
    }
    setenv("KELVO_DATA_DIR", small.c_str(), 1);
}

JobInfo ReadSettings(const ModelRow& card, const char* options)
{
    std::string model = card.name;
    std::transform(model.begin(), model.end(), model.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ppd_file_t* ppd = ppdOpenFile(kelvo::fuzz::ppdPath(model).c_str());
    if (ppd == nullptr)
        kelvo::fuzz::fail("cannot open the %s PPD", model.c_str());
    ppdMarkDefaults(ppd);
    cups_option_t* list = nullptr;
    const int count = cupsParseOptions(options, 0, &list);
    cupsMarkOptions(ppd, count, list);
    cupsFreeOptions(count, list);
    JobInfo settings;
    settings.Initialize(card, "1", [ppd](const char* keyword) {
        return JobInfo::GetOptionChoiceIndex(keyword, ppd);
    });
    ppdClose(ppd);
    return settings;
}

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

void RunJob(const JobInfo& settings, int stream)
{
    static volatile sig_atomic_t canceled;
    canceled = 0;
    RasterInput input(stream, &canceled);
    if (input.Raster() == nullptr)
        return;
    PagePipeline pages(&canceled);
    pages.Settings() = settings;
    for (int page = 0; page < kMaxPages && !pages.Canceled(); ++page) {
        if (!input.ReadHeader(pages.Header()))
            break;
        const cups_page_header2_t& header = pages.Header();
        if (uint64_t {header.cupsWidth} * header.cupsHeight > kMaxPagePixels ||
            header.HWResolution[0] > kMaxResolution || header.HWResolution[1] > kMaxResolution)
            break;
        if (!pages.StartPage())
            break;
        if (!pages.PageProc(input))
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
    kelvo::fuzz::skipPausesOnThisThread();
    UseSmallCardData();
    for (const ModelRow& model : ModelRows())
        g_cards.push_back(SmallCard(model));
    for (const char* options : kOptions) {
        for (const ModelRow& card : g_cards)
            g_settings.push_back(ReadSettings(card, options));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Model = byte % 4, options = byte / 4, as the seeds are made.
    const unsigned choice = data[0];
    const size_t models = g_cards.size();
    const JobInfo& settings =
        g_settings[(choice / models) % std::size(kOptions) * models + choice % models];

    kelvo::fuzz::MemFile stream("raster");
    stream.write(data + 1, size - 1);
    lseek(stream.fd(), 0, SEEK_SET);
    kelvo::test::MemoryLink link;
    {
        QuietSink sink;
        ScopedSpoolerSink useSink(sink);
        ScopedPrinterLink useLink(link);
        RunJob(settings, stream.fd());
    }
    // The rewritable images are packed 1-bit pictures of the card side.
    const ModelRow& card = settings.Model();
    kelvo::decode::DecodeOptions decoding;
    decoding.rwImageBytes =
        (static_cast<size_t>(card.stdWidth) + 7) / 8 * static_cast<size_t>(card.stdHeight);
    kelvo::fuzz::checkPrinterStream(link.written(), decoding);
    return 0;
}
