// libFuzzer target: the printer application's raster callbacks as the
// library calls them for a PWG raster job, with page headers and lines from
// the input. The first byte chooses the model and the job's settings; then
// each page is a raw page header followed by its lines, as many as the input
// holds (the library pads a short page with white). Pages are bounded as in
// the filter's page pipeline target: whatever the header claims, the driver
// refuses it before it costs anything or prints it, and the stream the
// printer receives decodes, every card fed ejected.

#include <pappl/pappl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CardJob.h"
#include "FuzzSupport.h"
#include "ModelDrivers.h"

namespace {

constexpr const char* kScheme = "fuzzcard";
const char* const kDrivers[] = {"kelvo_k210c", "kelvo_k210rw", "kelvo_q452", "kelvo_vu5820"};
// clang-format off
const char* const kVendor[] = {
    "",
    "kelvo-ribbon=k-only",
    "kelvo-rotation=both kelvo-erase=iso",
    "kelvo-ribbon=ymcko-half kelvo-colour-management=off",
    "kelvo-print-area=colour kelvo-halftoning=line-screen",
};
// clang-format on

// What the printer received in the current job; it never answers.
std::string s_received;

bool openCapture(pappl_device_t*, const char*, const char*) { return true; }
void closeCapture(pappl_device_t*) {}
ssize_t readCapture(pappl_device_t*, void*, size_t) { return 0; }
ssize_t writeCapture(pappl_device_t*, const void* buffer, size_t bytes)
{
    s_received.append(static_cast<const char*>(buffer), bytes);
    return static_cast<ssize_t>(bytes);
}
pappl_preason_t captureStatus(pappl_device_t*) { return PAPPL_PREASON_NONE; }
char* captureId(pappl_device_t*, char* buffer, size_t size)
{
    std::snprintf(buffer, size, "MFG:Kelvo;MDL:Fuzz;");
    return buffer;
}

struct Printers {
    pappl_system_t* system = nullptr;
    pappl_job_t* jobs[4] = {};
    pappl_device_t* device = nullptr;
};

// A system that never runs, a printer of each model with a job each, and
// the capturing device: the objects the library hands to the callbacks.
Printers makePrinters()
{
    Printers made;
    const std::string spool = std::string(std::getenv("KELVO_LOG_DIR")) + "/spool";
    made.system = papplSystemCreate(PAPPL_SOPTIONS_NONE, "fuzz", 0, nullptr, spool.c_str(),
                                    "/dev/null", PAPPL_LOGLEVEL_FATAL, nullptr, false);
    papplSystemSetPrinterDrivers(made.system, DriverCount(), Drivers(), nullptr, nullptr,
                                 FillDriverData, nullptr);
    papplDeviceAddScheme(kScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, nullptr, openCapture, closeCapture,
                         readCapture, writeCapture, captureStatus, captureId);
    const std::string document = spool + "/document.pwg";
    std::fclose(std::fopen(document.c_str(), "w"));
    for (int i = 0; i < 4; ++i) {
        pappl_printer_t* printer = papplPrinterCreate(made.system, 0, kDrivers[i], kDrivers[i],
                                                      "MFG:Kelvo;MDL:Fuzz;", "fuzzcard://card");
        if (printer == nullptr)
            kelvo::fuzz::fail("no printer for %s", kDrivers[i]);
        made.jobs[i] = papplJobCreateWithFile(printer, "fuzz", "image/pwg-raster", "fuzz", 0,
                                              nullptr, document.c_str());
        if (made.jobs[i] == nullptr)
            kelvo::fuzz::fail("no job for %s", kDrivers[i]);
    }
    made.device = papplDeviceOpen("fuzzcard://card", "fuzz", nullptr, nullptr);
    if (made.device == nullptr)
        kelvo::fuzz::fail("the capturing device does not open");
    return made;
}

Printers& printers()
{
    static Printers made = makePrinters();
    return made;
}

// The job's pages, as the library's raster loop hands them to the driver.
void printPages(pappl_job_t* job, pappl_pr_options_t* options, const uint8_t* data, size_t size)
{
    pappl_device_t* device = printers().device;
    if (!cardjob::StartJob(job, options, device))
        return;
    std::vector<unsigned char> line;
    for (unsigned page = 1; size >= sizeof(cups_page_header2_t); ++page) {
        std::memcpy(&options->header, data, sizeof options->header);
        data += sizeof options->header;
        size -= sizeof options->header;
        if (!cardjob::StartPage(job, options, device, page))
            break;
        // Accepted headers are bounded: their lines can be taken at face value.
        const unsigned length = options->header.cupsBytesPerLine;
        line.assign(length, 0xFF);
        bool written = true;
        for (unsigned y = 0; written && y < options->header.cupsHeight; ++y) {
            const size_t taken = std::min<size_t>(size, length);
            std::memcpy(line.data(), data, taken);
            std::memset(line.data() + taken, 0xFF, length - taken);
            data += taken;
            size -= taken;
            written = cardjob::WriteLine(job, options, device, y, line.data());
        }
        if (!written || !cardjob::EndPage(job, options, device, page))
            break;
    }
    cardjob::EndJob(job, options, device);
    // The library's device keeps what is written until it is flushed or closed.
    papplDeviceFlush(device);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kelvo::fuzz::useBuildData();
    kelvo::fuzz::skipPausesOnThisThread();
    printers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned choice = data[0];
    pappl_job_t* job = printers().jobs[choice % 4];
    pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
    options->sides = (choice & 4) != 0 ? PAPPL_SIDES_TWO_SIDED_LONG_EDGE : PAPPL_SIDES_ONE_SIDED;
    options->copies = (choice & 8) != 0 ? 2 : 1;
    options->num_vendor = cupsParseOptions(kVendor[(choice / 16) % std::size(kVendor)],
                                           options->num_vendor, &options->vendor);

    s_received.clear();
    printPages(job, options, data + 1, size - 1);
    papplJobDeletePrintOptions(options);

    const auto bytes =
        std::span(reinterpret_cast<const unsigned char*>(s_received.data()), s_received.size());
    kelvo::fuzz::checkPrinterStream(bytes);
    return 0;
}
