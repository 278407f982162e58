#include "PagePipeline.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <unistd.h>

#include "Command/PrinterLink.h"
#include "Image/ximage.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Job/ModelTable.h"
#include "Printer/CardPrinter.h"
#include "Printer/PrinterFactory.h"
#include "Render/Render.h"
#include "Render/RenderFactory.h"

namespace {

// A page may exceed the model's largest page by a quarter on each side (the
// renderer cuts it to the card); anything beyond is no card page and would
// only cost memory.
constexpr unsigned MarginedSide(unsigned side) { return side + side / 4; }

// The memory bound of a page, and of the standard page the renderer makes
// from it, whatever its resolution: the largest page of any model, with its
// margins (a 600 dpi page on a 300 dpi model is well within it).
uint64_t LargestPagePixels()
{
    uint64_t largest = 0;
    for (const ModelRow& model : ModelRows())
        largest = std::max(largest, uint64_t {MarginedSide(model.largestShortSide)} *
                                        MarginedSide(model.largestLongSide));
    return largest;
}

// A side of the card's standard page at a resolution, as JobInfo sizes it.
uint64_t StandardSide(unsigned resolution, const ModelRow& model, int dots)
{
    return uint64_t {resolution} / static_cast<unsigned>(model.dotsPer) *
           static_cast<unsigned>(dots);
}

unsigned LongestPageSide()
{
    unsigned longest = 0;
    for (const ModelRow& model : ModelRows())
        longest = std::max(longest, MarginedSide(model.largestLongSide));
    return longest;
}

// Header fields typed as enumerations hold whatever value the stream carried:
// they are read through their bytes, never as enumeration values.
template <typename Field> int RawValue(const Field& field)
{
    static_assert(sizeof(Field) == sizeof(int));
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

bool IsGreySpace(int colorSpace)
{
    return colorSpace == CUPS_CSPACE_W || colorSpace == CUPS_CSPACE_SW;
}

bool IsRgbSpace(int colorSpace)
{
    return colorSpace == CUPS_CSPACE_RGB || colorSpace == CUPS_CSPACE_SRGB;
}

// The log names the header field; the spooler's line says why the card is missing.
bool RefusePage(int page, const char* field, long long value, const char* reason)
{
    LOGFMTE("Unsupported raster page: %s = %lld", field, value);
    spoolerError("Page %d was not printed: %s", page, reason);
    return false;
}

// Memory ran out somewhere in the page: the page is refused, the job ends
// as after any failed page.
bool RefuseOutOfMemory(int page)
{
    LOGFMTE("Out of memory while processing page %d", page);
    spoolerError("Page %d was not printed: not enough memory", page);
    return false;
}

// A page that could not be turned or scaled would print with the wrong
// geometry; the image library fails these steps only when memory runs out.
bool RefuseWrongGeometry(int page)
{
    spoolerError("Page %d was not printed: it could not be turned or scaled to the card (not "
                 "enough memory)",
                 page);
    return false;
}

// A black (K) raster line holds ink amounts: the page image holds grey.
void InvertBlackLine(unsigned char* line, unsigned length)
{
    std::transform(line, line + length, line,
                   [](unsigned char dot) { return static_cast<unsigned char>(255 - dot); });
}

// Every page allocates the same few megabytes of pictures again. Kept in the
// heap instead of being mapped, unmapped and handed back to the kernel, they
// are not faulted in afresh on every page.
void KeepPageMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

// The header comes from outside: only a chunky page of 8 bits per colour in
// an RGB or grey colour space, within the memory bound at its size and at its
// resolution, is read into memory.
bool IsHeaderPrintable(const ModelRow& model, const cups_page_header2_t& header, int pageCount)
{
    const int colorSpace = RawValue(header.cupsColorSpace);
    const int colorOrder = RawValue(header.cupsColorOrder);
    const unsigned bpp = header.cupsBitsPerPixel;
    if (bpp != 8 && bpp != 24)
        return RefusePage(pageCount, "cupsBitsPerPixel", bpp,
                          "only 8-bit grey and 24-bit RGB pages can be printed");
    if (header.cupsBitsPerColor != 8)
        return RefusePage(pageCount, "cupsBitsPerColor", header.cupsBitsPerColor,
                          "only 8 bits per colour can be printed");
    if (colorOrder != CUPS_ORDER_CHUNKED)
        return RefusePage(pageCount, "cupsColorOrder", colorOrder,
                          "only chunky pixels can be printed");
    // 8-bit black is grey turned over, an exact conversion; other device
    // colour spaces (CMY, CMYK, ...) are not guessed at.
    const bool grey = IsGreySpace(colorSpace) || colorSpace == CUPS_CSPACE_K;
    if (!(bpp == 8 && grey) && !(bpp == 24 && IsRgbSpace(colorSpace)))
        return RefusePage(pageCount, "cupsColorSpace", colorSpace,
                          "its colour space is neither RGB nor grey");

    // Any resolution is taken: the renderer brings the page to the card's
    // standard size at the page's resolution, and the panels are resampled
    // from that. What is refused is a page, or a standard size, beyond the
    // memory bound; a resolution too coarse for the card has no standard size.
    const bool landscape = header.cupsWidth > header.cupsHeight;
    const unsigned across = header.HWResolution[landscape ? 1 : 0];
    const unsigned along = header.HWResolution[landscape ? 0 : 1];
    const uint64_t stdWidth = StandardSide(across, model, model.stdWidth);
    const uint64_t stdHeight = StandardSide(along, model, model.stdHeight);
    if (stdWidth == 0 || stdHeight == 0 || stdWidth * stdHeight > LargestPagePixels()) {
        const bool acrossRefused = stdWidth == 0 || (stdHeight > 0 && across >= along);
        return RefusePage(pageCount, "HWResolution", acrossRefused ? across : along,
                          "the printer has no such resolution");
    }
    if (header.cupsWidth == 0 || header.cupsWidth > LongestPageSide())
        return RefusePage(pageCount, "cupsWidth", header.cupsWidth,
                          "the page is larger than a card");
    if (header.cupsHeight == 0 || header.cupsHeight > LongestPageSide())
        return RefusePage(pageCount, "cupsHeight", header.cupsHeight,
                          "the page is larger than a card");
    const uint64_t pixels = uint64_t {header.cupsWidth} * header.cupsHeight;
    if (pixels > LargestPagePixels())
        return RefusePage(pageCount, "cupsWidth x cupsHeight", static_cast<long long>(pixels),
                          "the page is larger than a card");
    if (header.cupsBytesPerLine != header.cupsWidth * (bpp / 8))
        return RefusePage(pageCount, "cupsBytesPerLine", header.cupsBytesPerLine,
                          "its line length does not match its width");
    return true;
}

} // namespace

// The status wait ends early when the job is cancelled.
PagePipeline::PagePipeline(volatile sig_atomic_t* cancelFlag)
    : m_cancel(cancelFlag), statusHandler(cancelFlag)
{
    KeepPageMemory();
}

PagePipeline::~PagePipeline() = default;

bool PagePipeline::StartPage()
{
    LOGFMTD("StartPage method in.");
    ++pageCount;
    if (Canceled())
        return false;
    jobInfo.SetPage(pageCount);
    jobInfo.SetHeader(&header);
    LogPageHeader();

    // A bidirectional job waits until the printer is ready for the first card.
    if (pageCount == 1 && jobInfo.Bidirection() && !statusHandler.Check())
        return false;
    if (!printer) {
        printer = CreatePrinter();
        if (!printer)
            return false;
    }
    printer->SetJobInfo(jobInfo);
    return true;
}

void PagePipeline::LogPageHeader()
{
    LOGFMTD("******************************Start Page %d ******************************",
            pageCount);
    LOGFMTD("Duplex = %d", RawValue(header.Duplex));
    LOGFMTD("HWResolution = [ %d %d ]", header.HWResolution[0], header.HWResolution[1]);
    LOGFMTD("ImagingBoundingBox = [ %d %d %d %d ]", header.ImagingBoundingBox[0],
            header.ImagingBoundingBox[1], header.ImagingBoundingBox[2],
            header.ImagingBoundingBox[3]);
    LOGFMTD("Margins = [ %d %d ]", header.Margins[0], header.Margins[1]);
    LOGFMTD("ManualFeed = %d", RawValue(header.ManualFeed));
    LOGFMTD("MediaPosition = %d", header.MediaPosition);
    LOGFMTD("NumCopies = %d", header.NumCopies);
    LOGFMTD("Orientation = %d", RawValue(header.Orientation));
    LOGFMTD("PageSize = [ %d %d ]", header.PageSize[0], header.PageSize[1]);
    LOGFMTD("cupsWidth = %d", header.cupsWidth);
    LOGFMTD("cupsHeight = %d", header.cupsHeight);
    LOGFMTD("cupsMediaType = %d", header.cupsMediaType);
    LOGFMTD("cupsBitsPerColor = %d", header.cupsBitsPerColor);
    LOGFMTD("cupsBitsPerPixel = %d", header.cupsBitsPerPixel);
    LOGFMTD("cupsBytesPerLine = %d", header.cupsBytesPerLine);
    LOGFMTD("cupsColorOrder = %d", RawValue(header.cupsColorOrder));
    LOGFMTD("cupsColorSpace = %d", RawValue(header.cupsColorSpace));
    LOGFMTD("cupsCompression = %d", header.cupsCompression);
}

std::unique_ptr<CardPrinter> PagePipeline::CreatePrinter()
{
    const ModelRow* model = FindModel(jobInfo.Printer());
    if (model == nullptr) {
        LOGFMTE("Create printer failed");
        return nullptr;
    }
    LOGFMTD("Create printer :%s", model->name);
    return MakePrinter(model->printer, jobInfo);
}

std::unique_ptr<Render> PagePipeline::CreateRender()
{
    const ModelRow* model = FindModel(jobInfo.Printer());
    if (model == nullptr) {
        LOGFMTE("Create render failed");
        return nullptr;
    }
    LOGFMTD("Create render :%s", model->name);
    return MakeRender(model->render, jobInfo);
}

bool PagePipeline::AcceptsPage(const cups_page_header2_t& next) const
{
    return IsHeaderPrintable(jobInfo.Model(), next, pageCount + 1);
}

std::unique_ptr<xImage> PagePipeline::NewPageImage()
{
    if (!IsHeaderPrintable(jobInfo.Model(), header, pageCount))
        return nullptr;
    auto image = std::make_unique<xImage>();
    if (!image->CreateForOverwrite(header.cupsWidth, header.cupsHeight, header.cupsBitsPerPixel)) {
        LOGFMTE("Page image of %u x %u could not be allocated.", header.cupsWidth,
                header.cupsHeight);
        spoolerError("Page %d was not printed: not enough memory", pageCount);
        return nullptr;
    }
    return image;
}

std::unique_ptr<xImage> PagePipeline::CreatePageImage(PageLines& lines)
{
    // Raster line i is read straight into scanline i of the page image: the
    // same picture as a copy of one whole-page buffer, without the buffer.
    std::unique_ptr<xImage> image = NewPageImage();
    if (!image)
        return nullptr;
    const bool black = RawValue(header.cupsColorSpace) == CUPS_CSPACE_K;
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        unsigned char* line = image->GetScanLine(static_cast<int>(y));
        if (!lines.Read(line, header.cupsBytesPerLine)) {
            LOGFMTE("cupsRasterReadPixels error.");
            // A cancelled job's input may stop mid-page: no fault of the stream.
            if (!Canceled())
                spoolerError("Page %d of the job is cut short: its card was not printed",
                             pageCount);
            return nullptr;
        }
        if (black)
            InvertBlackLine(line, header.cupsBytesPerLine);
    }
    // Raster pixels are R, G, B.
    image->MarkRasterOrder();
    return image;
}

bool PagePipeline::PageProc(PageLines& lines)
{
    try {
        LOGFMTD("PageProc method in.");
        return ProcessPage(CreatePageImage(lines));
    } catch (const std::bad_alloc&) {
        return RefuseOutOfMemory(pageCount);
    }
}

bool PagePipeline::OpenPage()
{
    try {
        openPage = NewPageImage();
    } catch (const std::bad_alloc&) {
        return RefuseOutOfMemory(pageCount);
    }
    return openPage ? true : RefuseUnreadPage();
}

unsigned char* PagePipeline::OpenPageLine(unsigned y)
{
    if (!openPage || y >= header.cupsHeight)
        return nullptr;
    return openPage->GetScanLine(static_cast<int>(y));
}

bool PagePipeline::ProcessOpenPage()
{
    try {
        LOGFMTD("PageProc method in.");
        if (openPage) {
            // The lines are turned as the raster reader turns them.
            if (RawValue(header.cupsColorSpace) == CUPS_CSPACE_K) {
                for (unsigned y = 0; y < header.cupsHeight; ++y)
                    InvertBlackLine(openPage->GetScanLine(static_cast<int>(y)),
                                    header.cupsBytesPerLine);
            }
            openPage->MarkRasterOrder();
        }
        return ProcessPage(std::move(openPage));
    } catch (const std::bad_alloc&) {
        return RefuseOutOfMemory(pageCount);
    }
}

bool PagePipeline::RefuseUnreadPage()
{
    if (!spoolerJobFailed() && !Canceled())
        spoolerError("Page %d cannot be printed: its raster format is not one the printer "
                     "takes",
                     pageCount);
    return false;
}

bool PagePipeline::ProcessPage(std::unique_ptr<xImage> image)
{
    if (!image)
        return RefuseUnreadPage();
    std::unique_ptr<Render> render = CreateRender();
    if (!render)
        return false;
    if (!render->RenderPage(image.get()))
        return RefuseWrongGeometry(pageCount);
    render.reset();
    LOGFMTD("Delete render instance.");

    if (!printer->SetRibbon(image.get()))
        return false;
    // The printer's ribbon owns the page now.
    image.release();
    if (Canceled())
        return false;
    // The card's first command goes out now, the page being its last.
    if (jobInfo.IsCardEndPage())
        spoolerInfo("Printing card %d", ++cardCount);
    if (!printer->Print())
        return false;
    if (jobInfo.IsCardEndPage())
        CountPrintedCard();
    return true;
}

// The sides of a card that went through the printer count as impressions. A
// printer that cannot turn a card prints nothing of a two-sided one.
void PagePipeline::CountPrintedCard()
{
    if (jobInfo.IsSimplex()) {
        spoolerPage(pageCount, 1);
        return;
    }
    if (!jobInfo.Model().twoSided)
        return;
    spoolerPage(pageCount - 1, 1);
    spoolerPage(pageCount, 1);
}

bool PagePipeline::EndPage()
{
    LOGFMTD("EndPage method in.");
    if (jobInfo.IsCardEndPage() && printer) {
        printer.reset();
        LOGFMTD("EndPage Delete printer instance.");
    }
    // What the page sent leaves before the pause, not with the next page.
    if (!CurrentPrinterLink().Flush())
        return false;
    if (jobInfo.Bidirection()) {
        if (Canceled())
            return false;
        if (jobInfo.IsCardEndPage() && !statusHandler.Check())
            return false;
    }
    if (Canceled())
        return false;
    sleep(1);
    return true;
}

void PagePipeline::PrintLeftover()
{
    if (!printer || Canceled())
        return;
    LOGFMTD("Only one page but selected duplex, print last page");
    spoolerInfo("Printing card %d", ++cardCount);
    if (printer->PrintSimplex())
        spoolerPage(pageCount, 1);
    if (jobInfo.Bidirection())
        statusHandler.Check();
}
