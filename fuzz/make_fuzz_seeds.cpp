// Writes the seed corpora of the fuzz targets into the folder given:
//   make_fuzz_seeds OUT_DIR BUILD_PPD_DIR
// pipeline/  a model-and-options byte, then a raster stream of small pages
// app/       a model-and-settings byte, then each page's header and lines as
//            the printer application's callbacks get them
// settings/  a bundled PPD, a zero byte, job options
// decoder/   command streams written by the filter's own senders
// status/    status answers, each a length byte and the answer

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Command/CmdHandler.h"
#include "Command/PrinterLink.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

void save(const fs::path& file, const Bytes& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Page {
    unsigned width;
    unsigned height;
    unsigned resolution;
    unsigned bitsPerPixel;
    cups_cspace_t colorSpace;
};

cups_page_header2_t pageHeader(const Page& page)
{
    cups_page_header2_t h {};
    h.HWResolution[0] = h.HWResolution[1] = page.resolution;
    h.NumCopies = 1;
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = page.bitsPerPixel;
    h.cupsBytesPerLine = page.width * page.bitsPerPixel / 8;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = page.colorSpace;
    return h;
}

// Line y of a page with a blue background and a black box.
Bytes pageLine(const Page& page, unsigned y)
{
    const unsigned bytes = page.bitsPerPixel / 8;
    Bytes line(page.width * bytes);
    const bool boxRow = y > page.height / 2 && y < page.height / 2 + page.height / 10;
    for (unsigned x = 0; x < page.width; ++x) {
        const bool box = boxRow && x > page.width / 6 && x < page.width / 3;
        const unsigned char rgb[3] = {40, 120, 200};
        for (unsigned c = 0; c < bytes; ++c)
            line[x * bytes + c] = box ? 0 : rgb[c];
    }
    return line;
}

// A compressed raster stream of the pages.
Bytes rasterStream(const fs::path& scratch, const std::vector<Page>& pages)
{
    int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    for (const Page& page : pages) {
        cups_page_header2_t h = pageHeader(page);
        cupsRasterWriteHeader2(ras, &h);
        for (unsigned y = 0; y < page.height; ++y) {
            Bytes line = pageLine(page, y);
            cupsRasterWritePixels(ras, line.data(), static_cast<unsigned>(line.size()));
        }
    }
    cupsRasterClose(ras);
    close(fd);
    return readAll(scratch);
}

// The pages as the application's callbacks get them: each header as it is
// in memory, then its lines.
Bytes callbackPages(const std::vector<Page>& pages)
{
    Bytes all;
    for (const Page& page : pages) {
        const cups_page_header2_t h = pageHeader(page);
        const auto* raw = reinterpret_cast<const unsigned char*>(&h);
        all.insert(all.end(), raw, raw + sizeof h);
        for (unsigned y = 0; y < page.height; ++y) {
            const Bytes line = pageLine(page, y);
            all.insert(all.end(), line.begin(), line.end());
        }
    }
    return all;
}

// What the senders write to standard output while body runs.
Bytes sent(const fs::path& scratch, const std::function<void()>& body)
{
    CurrentPrinterLink().Flush();
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    body();
    CurrentPrinterLink().Flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return readAll(scratch);
}

Bytes statusAnswer(size_t length, uint32_t mainStatus, unsigned char remain)
{
    Bytes answer(length, 0);
    const uint32_t fields[] = {mainStatus, 0, 0x45000000, 0x57000000};
    for (size_t f = 0; f < 4; ++f) {
        for (size_t b = 0; b < 4 && 16 + f * 4 + b < length; ++b)
            answer[16 + f * 4 + b] = static_cast<unsigned char>(fields[f] >> (24 - 8 * b));
    }
    if (length > 39)
        answer[39] = remain;
    answer.insert(answer.begin(), static_cast<unsigned char>(length));
    return answer;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR BUILD_PPD_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path ppds = argv[2];
    for (const char* dir : {"pipeline", "app", "settings", "decoder", "status"})
        fs::create_directories(out / dir);
    const fs::path scratch = out / "scratch";

    // The byte before the raster: model = byte % 4 (k210c, k210rw, q452,
    // vu5820), options = byte / 4 (see the pipeline target).
    const Page colour {656, 1016, 300, 24, CUPS_CSPACE_RGB};
    const Page grey {656, 1016, 300, 8, CUPS_CSPACE_SW};
    // Small pages: the pipeline target reads pages of at most 256 x 256
    // pixels, and the renderer brings each to the card's size.
    const Page small {64, 96, 300, 24, CUPS_CSPACE_RGB};
    const Page smallGrey {64, 96, 300, 8, CUPS_CSPACE_SW};
    // clang-format off
    const struct {
        const char* name;
        unsigned char choice;
        std::vector<Page> pages;
    } rasters[] = {
        {"k210c-colour", 0, {small}},
        {"k210c-two-sided", 0 + 4 * 1, {small, smallGrey}},
        {"k210c-300x600", 0 + 4 * 2, {small}},
        {"k210rw", 1, {small}},
        {"q452", 2, {{128, 192, 600, 24, CUPS_CSPACE_SRGB}}},
        {"vu5820-two-sided", 3 + 4 * 3, {small, {96, 64, 300, 8, CUPS_CSPACE_K}}},
    };
    // clang-format on
    for (const auto& r : rasters) {
        Bytes seed {r.choice};
        const Bytes stream = rasterStream(scratch, r.pages);
        seed.insert(seed.end(), stream.begin(), stream.end());
        save(out / "pipeline" / r.name, seed);
    }
    // The application's byte: model = byte % 4, two-sided = 4, two copies = 8,
    // vendor settings = byte / 16 (see the application's target).
    // clang-format off
    const struct {
        const char* name;
        unsigned char choice;
        std::vector<Page> pages;
    } appPages[] = {
        {"k210c-colour", 0, {colour}},
        {"k210c-two-sided-copies", 0 + 4 + 8, {colour, grey}},
        {"k210rw", 1, {{648, 1016, 300, 8, CUPS_CSPACE_SW}}},
        {"q452-k-only", 2 + 16, {{1324, 2112, 600, 24, CUPS_CSPACE_SRGB}}},
        {"vu5820-two-sided", 3 + 4, {colour, {1016, 656, 300, 8, CUPS_CSPACE_K}}},
    };
    // clang-format on
    for (const auto& a : appPages) {
        Bytes seed {a.choice};
        const Bytes pages = callbackPages(a.pages);
        seed.insert(seed.end(), pages.begin(), pages.end());
        save(out / "app" / a.name, seed);
    }

    // clang-format off
    const struct {
        const char* model;
        const char* options;
    } settings[] = {
        {"k210c", "DualSidePrinting=On Rbn=YMCKHalf ResolutionMono=300x1200"},
        {"k210rw", "CardType=MBlue PrintTemp=Plus2 Halftone=Threshold"},
        {"q452", "Rotation=Both CMS=Off"},
        {"vu5820", "PrintArea=Colour EraseBack=CustomR HorOffsetOfErasable=Plus30"},
    };
    // clang-format on
    for (const auto& s : settings) {
        Bytes seed = readAll(ppds / (std::string(s.model) + ".ppd"));
        seed.push_back(0);
        seed.insert(seed.end(), s.options, s.options + std::strlen(s.options));
        save(out / "settings" / s.model, seed);
    }

    const unsigned char panel[8 * 4] = {0, 255, 128, 7};
    save(out / "decoder" / "colour-card", sent(scratch, [&] {
             wFeedCard(SEND_CARD_FEED);
             wSetYMC(0, 0, 8, 4, DPI_300_300);
             wColor("Yellow", 8, 4, 0, RBN_YMCKO, panel, sizeof panel, PRINT_TYPE_NORMAL,
                    PRINT_SIDE_NORMAL);
             wSetK(0, 0, 8, 4, DPI_300_600);
             wColor("Black", 8, 4, 0, RBN_YMCKO, panel, sizeof panel, PRINT_TYPE_NORMAL,
                    PRINT_SIDE_NORMAL);
             wReverseCard();
             wTransfer();
             wOutCard();
             wCardType(CARD_TYPE_NORMAL, 1);
         }));
    save(out / "decoder" / "rewritable-settings", sent(scratch, [] {
             wRWEnter();
             wRWCardType(RW_CARD_MBLUE);
             wRWCardInput(RW_INPUT_M);
             wRWCardOutput(RW_OUTPUT_M);
             wRWPrintTemperature(12);
             wRWContrast(12);
             wRWPrintSpeed(3);
             wRWErasingTemperature(20);
             wRWSerialStart();
             wRWSetCardSurface();
             wRWLeave();
             wRWCardOut();
         }));

    const Bytes ready = statusAnswer(40, 0x4D000000, 2);
    const Bytes busy = statusAnswer(40, 0x4D000101, 2);
    save(out / "status" / "ready", ready);
    save(out / "status" / "busy-then-ready", joined({busy, ready}));
    save(out / "status" / "long-then-ready", joined({statusAnswer(48, 0x4D000A01, 9), ready}));
    save(out / "status" / "short-then-ready", joined({statusAnswer(20, 0x4D000000, 0), ready}));

    fs::remove(scratch);
    return 0;
}
