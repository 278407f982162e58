#include "DocumentFormats.h"

#include <FreeImage.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Image/BitmapPtr.h"

namespace {

// A photo larger than this is refused from its header, before its pixels are
// decoded: a card is about 1000 x 650 dots, and the largest camera pictures
// are well within it.
constexpr unsigned kMaxSide = 16384;
constexpr std::size_t kMaxPixels = 64u * 1024 * 1024;

// What the image library reported while the current thread decoded a photo:
// a damaged or cut short picture is reported, even where a picture still
// comes out of it.
thread_local std::string* t_decodeReport = nullptr;

void reportDecodeMessage(FREE_IMAGE_FORMAT, const char* message)
{
    if (t_decodeReport != nullptr && t_decodeReport->empty())
        *t_decodeReport = message != nullptr ? message : "unreadable picture";
}

struct PrintOptionsDelete {
    void operator()(pappl_pr_options_t* options) const { papplJobDeletePrintOptions(options); }
};

bool refusePhoto(pappl_job_t* job, const std::string& why)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The photo was not printed: %s", why.c_str());
    papplJobSetMessage(job, "The photo was not printed: %s", why.c_str());
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
}

// The picture as 8-bit grey or 24-bit colour, composed over white where it
// is transparent.
BitmapPtr standardPicture(BitmapPtr picture, bool grey)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture.get());
    if (type == FIT_RGB16 || type == FIT_RGBA16 || type == FIT_RGBF || type == FIT_RGBAF)
        picture.reset(FreeImage_ConvertTo24Bits(picture.get()));
    else if (type != FIT_BITMAP)
        picture.reset(FreeImage_ConvertToStandardType(picture.get(), TRUE));
    if (!picture)
        return picture;
    if (FreeImage_IsTransparent(picture.get()) || FreeImage_GetBPP(picture.get()) == 32) {
        RGBQUAD white {255, 255, 255, 0};
        BitmapPtr opaque(FreeImage_ConvertTo32Bits(picture.get()));
        if (!opaque)
            return opaque;
        picture.reset(FreeImage_Composite(opaque.get(), FALSE, &white));
        if (!picture)
            return picture;
    }
    return BitmapPtr(grey ? FreeImage_ConvertToGreyscale(picture.get())
                          : FreeImage_ConvertTo24Bits(picture.get()));
}

// The picture's pixels from the top-left corner, RGB or grey, as the
// library's image placement takes them.
std::vector<unsigned char> topDownPixels(FIBITMAP* picture, int depth)
{
    const unsigned width = FreeImage_GetWidth(picture);
    const unsigned height = FreeImage_GetHeight(picture);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * depth);
    unsigned char* out = pixels.data();
    for (unsigned y = 0; y < height; ++y) {
        const unsigned char* in = FreeImage_GetScanLine(picture, static_cast<int>(height - 1 - y));
        for (unsigned x = 0; x < width; ++x, in += depth, out += depth) {
            if (depth == 1) {
                out[0] = in[0];
                continue;
            }
            out[0] = in[FI_RGBA_RED];
            out[1] = in[FI_RGBA_GREEN];
            out[2] = in[FI_RGBA_BLUE];
        }
    }
    return pixels;
}

int pixelsPerInch(FIBITMAP* picture)
{
    return static_cast<int>((FreeImage_GetDotsPerMeterX(picture) * 254 + 5000) / 10000);
}

bool printPhoto(pappl_job_t* job, pappl_device_t* device)
{
    const char* path = papplJobGetFilename(job);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
    if (format != FIF_JPEG && format != FIF_PNG)
        return refusePhoto(job, "it is not a JPEG or PNG picture");

    std::string report;
    t_decodeReport = &report;
    struct ReportEnd {
        ~ReportEnd() { t_decodeReport = nullptr; }
    } reportEnd;

    BitmapPtr header(FreeImage_Load(format, path, FIF_LOAD_NOPIXELS));
    if (!header)
        return refusePhoto(job, report.empty() ? "its header cannot be read" : report);
    const unsigned width = FreeImage_GetWidth(header.get());
    const unsigned height = FreeImage_GetHeight(header.get());
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::size_t>(width) * height > kMaxPixels)
        return refusePhoto(job, "it is " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels, larger than any card");
    header.reset();

    BitmapPtr picture(FreeImage_Load(format, path, 0));
    if (!picture || !report.empty())
        return refusePhoto(job, report.empty() ? "it cannot be decoded" : report);

    std::unique_ptr<pappl_pr_options_t, PrintOptionsDelete> options(
        papplJobCreatePrintOptions(job, 1, true));
    const bool grey = options->header.cupsNumColors == 1;
    const int ppi = pixelsPerInch(picture.get());
    picture = standardPicture(std::move(picture), grey);
    if (!picture)
        return refusePhoto(job, "it cannot be converted to RGB");
    const int depth = grey ? 1 : 3;
    const std::vector<unsigned char> pixels = topDownPixels(picture.get(), depth);
    picture.reset();
    return papplJobFilterImage(job, device, options.get(), pixels.data(), static_cast<int>(width),
                               static_cast<int>(height), depth, ppi, true);
}

// The library's filter callback: nothing thrown crosses it.
bool printPhotoDocument(pappl_job_t* job, pappl_device_t* device, void*)
{
    try {
        return printPhoto(job, device);
    } catch (const std::bad_alloc&) {
        return refusePhoto(job, "not enough memory");
    } catch (const std::exception& e) {
        return refusePhoto(job, e.what());
    }
}

} // namespace

void AddDocumentFilters(pappl_system_t* system)
{
    // The image library stays set up for the process; jobs on several printers
    // decode photos at the same time.
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(reportDecodeMessage);
    papplSystemAddMIMEFilter(system, "image/jpeg", kDriverFormat, printPhotoDocument, nullptr);
    papplSystemAddMIMEFilter(system, "image/png", kDriverFormat, printPhotoDocument, nullptr);
}

bool RefuseUnknownDocument(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*)
{
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The document's format is not one the printer takes.");
    papplJobSetMessage(job, "The document was not printed: its format is not PWG raster, Apple "
                            "raster, JPEG or PNG");
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return false;
}
