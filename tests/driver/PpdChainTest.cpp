// The bundled PPDs: they pass cupstestppd, and the real CUPS chain turns the
// sample card PDF into raster pages of exactly the card's pixel size.

#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/FilterRunner.h"

using namespace kelvo::test;

namespace {

struct ModelCase {
    // Both the PPD's base name and the suffix of the test name, so it must be unique and hold only
    // characters a test name allows.
    const char* model;
    unsigned width, height, dpi;
};

class PpdChainTest : public ::testing::TestWithParam<ModelCase> {};

// Only standard output is captured, so a command whose errors matter has to redirect them itself.
std::string shell(const std::string& command, int& status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe while it is being waited for.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // This is a wait status, not a bare exit code; 0 still means a normal exit with code 0.
    status = pclose(p);
    return out;
}

} // namespace

TEST_P(PpdChainTest, PpdPassesCupstestppd)
{
    int status = 0;
    // "-W filters" reports filter problems as warnings, so the result does not depend on the
    // filters being installed.
    std::string out =
        shell("cupstestppd -W filters " + ppdPath(GetParam().model) + " 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("PASS"), std::string::npos) << out;
}

TEST_P(PpdChainTest, CupsfilterMakesCardSizedRgbRaster)
{
    const ModelCase& c = GetParam();
    TempDir dir;
    std::string ras = dir.file("card.ras");
    int status = 0;
    // Errors go to their own file, as text mixed into the raster would corrupt it.
    std::string out =
        shell("cupsfilter -p " + ppdPath(c.model) +
                  " -m application/vnd.cups-raster " KELVO_BUILD_DIR "/samples/card.pdf > " + ras +
                  " 2>" + dir.file("err"),
              status);
    ASSERT_EQ(status, 0) << readFile(dir.file("err"));

    int fd = open(ras.c_str(), O_RDONLY);
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
    ASSERT_NE(r, nullptr);
    cups_page_header2_t h;
    int pages = 0;
    // The loop also ends at once on an empty raster, so the page count after it is what catches
    // missing output.
    while (cupsRasterReadHeader2(r, &h)) {
        ++pages;
        EXPECT_EQ(h.cupsWidth, c.width);
        EXPECT_EQ(h.cupsHeight, c.height);
        EXPECT_EQ(h.cupsBitsPerPixel, 24u);
        EXPECT_EQ(h.cupsBitsPerColor, 8u);
        EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_CHUNKED);
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_RGB);
        EXPECT_EQ(h.HWResolution[0], c.dpi);
        EXPECT_EQ(h.HWResolution[1], c.dpi);
        // Pixels must be read in full, since the next header starts right after them; a short read
        // shows a truncated page.
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; ++y)
            ASSERT_EQ(cupsRasterReadPixels(r, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
    }
    // cupsRasterClose frees the stream but leaves the descriptor open, so it is closed separately
    // afterwards.
    cupsRasterClose(r);
    close(fd);
    EXPECT_EQ(pages, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Models, PpdChainTest,
    ::testing::Values(ModelCase {"k210c", 656, 1016, 300}, ModelCase {"k210rw", 648, 1016, 300},
                      ModelCase {"q452", 1324, 2112, 600}, ModelCase {"vu5820", 656, 1016, 300}),
    [](const auto& info) { return std::string(info.param.model); });
// clang-format on

// The K210RW cannot turn a card: its PPD offers neither two-sided option, so
// print dialogs offer no duplex; the models that turn cards offer both.
TEST(PpdOptions, RewritableModelOffersOneSidedPrintingOnly)
{
    std::string rw = readFile(ppdPath("k210rw"));
    // Searching for the bare keyword rules out the option whatever its choices; the checks below
    // look for one particular choice line.
    EXPECT_EQ(rw.find("*DualSidePrinting"), std::string::npos);
    EXPECT_EQ(rw.find("*Duplex"), std::string::npos);
    for (const char* model : {"k210c", "q452", "vu5820"}) {
        std::string ppd = readFile(ppdPath(model));
        EXPECT_NE(ppd.find("*DualSidePrinting On/"), std::string::npos) << model;
        EXPECT_NE(ppd.find("*Duplex DuplexNoTumble/"), std::string::npos) << model;
    }
}
