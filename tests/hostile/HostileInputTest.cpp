// Hostile and unlucky inputs, one row each: a crafted raster header, a PPD
// code, a planted log file, a broken installation file or a misbehaving
// printer, and what the filter must make of it: the refusal the spooler is
// told, or the card the printer receives. The same table runs on the normal
// and the sanitizer build.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>

#include "Listing.h"
#include "StreamDecoder.h"
#include "peer/PeerHarness.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

// Stores any 32-bit value in a header field typed as an enumeration.
template <typename Field> void setRaw(Field& field, int value)
{
    static_assert(sizeof(Field) == sizeof(int));
    std::memcpy(&field, &value, sizeof value);
}

// The page with one more change to its header after those it has.
RasterPage withHeader(RasterPage page, std::function<void(cups_page_header2_t&)> edit)
{
    page.editHeader = [before = page.editHeader, edit](cups_page_header2_t& h) {
        if (before)
            before(h);
        edit(h);
    };
    return page;
}

// A page of one byte value everywhere, in any colour space.
RasterPage rawPage(unsigned width, unsigned height, unsigned bitsPerPixel, int colorSpace,
                   unsigned char fill)
{
    RasterPage page = whitePage(width, height);
    page.bitsPerPixel = bitsPerPixel;
    page.fill = nullptr;
    page.background = fill;
    return withHeader(
        page, [colorSpace](cups_page_header2_t& h) { setRaw(h.cupsColorSpace, colorSpace); });
}

// A page that claims more than it carries: the header alone must be refused.
RasterPage claimingPage(unsigned width, unsigned height, size_t dataBytes)
{
    RasterPage page = rawPage(width, height, 24, CUPS_CSPACE_RGB, 0xFF);
    page.truncateTo = dataBytes;
    return page;
}

// The resolution in the header only; the page size stays that of 300 dpi.
RasterPage atResolution(RasterPage page, unsigned x, unsigned y)
{
    return withHeader(page, [x, y](cups_page_header2_t& h) {
        h.HWResolution[0] = x;
        h.HWResolution[1] = y;
    });
}

// Overwrites a 32-bit header field of the first page of an uncompressed
// stream, which starts after the 4-byte sync word.
void patchHeaderField(const std::string& path, size_t offset, int value)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, &value, sizeof value, static_cast<off_t>(4 + offset)),
              static_cast<ssize_t>(sizeof value));
    close(fd);
}

// A copy of the build's data folders in which one mask file is an 8-bit
// black picture of the given size.
std::string dataWithGreyMask(const TempDir& dir, const std::string& file, unsigned width,
                             unsigned height)
{
    const std::string root = dir.path() + "/data/";
    std::filesystem::copy(buildDataDir(), root, std::filesystem::copy_options::recursive);
    FIBITMAP* mask = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8);
    RGBQUAD* palette = FreeImage_GetPalette(mask);
    for (int i = 0; i < 256; ++i)
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    EXPECT_TRUE(FreeImage_Save(FIF_BMP, mask, (root + file).c_str(), 0));
    FreeImage_Unload(mask);
    return root;
}

// Blue everywhere: every colour panel carries ink wherever colour may go.
RasterPage bluePage() { return solidPage(40, 120, 200); }

// What a row of the table gets to work with and leaves behind.
struct JobInput {
    const TempDir& dir;
    std::string raster;               // the raster file the filter reads
    std::string ppd;                  // "" = the model's bundled PPD
    std::string dataDir;              // "" = the build's data
    const PeerScript* peer = nullptr; // a bidirectional job against the test peer
};

struct Outcome {
    int exitStatus = -1;
    bool timedOut = false;
    std::string err;
    std::string log;
    std::string stream;
    kelvo::decode::Decoded decoded;
    std::string listing;
};

struct Hostile {
    const char* name;
    const char* model;
    const char* options;
    std::function<void(JobInput&)> prepare;
    // Expected: exit status, the spooler's ERROR lines, a log line, and the stream.
    int exitStatus;
    const char* err;
    const char* logLine;      // "" = none checked
    const char* listing;      // the whole decoded stream, or null
    const char* listingHas;   // a text the decoded stream holds, or null
    const char* listingLacks; // a text it must not hold, or null
    std::function<void(const Outcome&)> more = nullptr;
    // The filter runs with its address space limited to this (0 = no limit).
    unsigned addressSpaceMiB = 0;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

std::function<void(JobInput&)> raster(std::vector<RasterPage> pages,
                                      cups_mode_t mode = CUPS_RASTER_WRITE)
{
    return [pages, mode](JobInput& s) { EXPECT_TRUE(writeRaster(s.raster, pages, mode)); };
}

const char* const kWhiteCard = "FeedCard type=0\nOutCard\n";
const char* const kTooLarge = "ERROR: Page 1 was not printed: the page is larger than a card\n";
const char* const kNoResolution =
    "ERROR: Page 1 was not printed: the printer has no such resolution\n";
const char* const kColourSpace =
    "ERROR: Page 1 was not printed: its colour space is neither RGB nor grey\n";

PeerScript exchanges(std::vector<std::string> lines)
{
    PeerScript script;
    script.exchanges = std::move(lines);
    return script;
}

// Share of the bytes of a panel that carry ink.
double inkedShare(const kelvo::decode::Decoded& decoded, const std::string& panel)
{
    for (const kelvo::decode::Command& cmd : decoded.commands) {
        if (cmd.op != kelvo::decode::Op::Panel || cmd.name != panel || cmd.data.empty())
            continue;
        const auto inked =
            std::count_if(cmd.data.begin(), cmd.data.end(), [](unsigned char b) { return b != 0; });
        return static_cast<double>(inked) / static_cast<double>(cmd.data.size());
    }
    ADD_FAILURE() << "no panel " << panel;
    return 1.0;
}

const std::vector<Hostile>& hostileCases()
{
    static const PeerScript longStatus = exchanges({"answer=48"});
    static const PeerScript shortStatus = exchanges({"answer=20"});
    // clang-format off
    static const std::vector<Hostile> cases = {
        // A FIFO in place of the log file: the job prints without a log.
        {"FifoAsLogFile", "k210c", "",
         [](JobInput& s) {
             EXPECT_EQ(mkfifo(s.dir.file("cp.log").c_str(), 0644), 0);
             EXPECT_TRUE(writeRaster(s.raster, {whitePage()}));
         },
         0, "", "", kWhiteCard, nullptr, nullptr,
         [](const Outcome& o) {
             EXPECT_NE(spoolerLines(o.err, "WARNING: ").find("the log file is not a regular file"),
                       std::string::npos)
                 << o.err;
         }},
        // Header fields set the memory a page costs: refused before any allocation.
        {"HugePageFewBytes", "k210c", "", raster({claimingPage(20000, 20000, 1800)}), 1,
         kTooLarge, "Unsupported raster page: cupsWidth = 20000", "", nullptr, nullptr},
        {"HugeCompressedPage", "k210c", "",
         raster({claimingPage(20000, 20000, 20000 * 3 * 16)}, CUPS_RASTER_WRITE_COMPRESSED),
         1, kTooLarge, "Unsupported raster page: cupsWidth = 20000", "", nullptr, nullptr},
        {"TallestPagePlusAQuarter", "k210c", "",
         raster({atResolution(claimingPage(656, 5081, 0), 300, 1200)}), 1, kTooLarge,
         "Unsupported raster page: cupsHeight = 5081", "", nullptr, nullptr},
        {"Resolution9000", "k210c", "", raster({atResolution(claimingPage(64, 96, 0), 9000, 9000)}),
         1, kNoResolution, "Unsupported raster page: HWResolution = 9000", "", nullptr, nullptr},
        {"Q452At300Dpi", "q452", "", raster({claimingPage(656, 1016, 0)}), 1, kNoResolution,
         "Unsupported raster page: HWResolution = 300", "", nullptr, nullptr},
        // Resolutions beyond int: no overflow, no tiny page stretched over the card.
        {"ResolutionOverflow", "k210c", "",
         raster({atResolution(claimingPage(656, 1016, 0), 6666666, 6666666)}), 1,
         kNoResolution, "Unsupported raster page: HWResolution = 6666666", "", nullptr, nullptr},
        {"ResolutionAllOnes", "k210c", "",
         raster({atResolution(claimingPage(656, 1016, 0), 0xFFFFFFFF, 0xFFFFFFFF)}), 1,
         kNoResolution, "Unsupported raster page: HWResolution = 4294967295", "", nullptr,
         nullptr},
        // Colour spaces: CMY without ink is no solid card, black is grey turned over.
        {"CmyZeros", "k210c", "", raster({rawPage(656, 1016, 24, CUPS_CSPACE_CMY, 0)}), 1,
         kColourSpace, "Unsupported raster page: cupsColorSpace = 4", "", nullptr, nullptr},
        {"BlackZerosIsAWhiteCard", "k210c", "",
         raster({rawPage(656, 1016, 8, CUPS_CSPACE_K, 0)}), 0, "", "", kWhiteCard, nullptr,
         nullptr},
        {"BlackFullIsABlackPanel", "k210c", "Rbn=K",
         raster({rawPage(656, 1016, 8, CUPS_CSPACE_K, 255)}), 0, "", "", nullptr,
         "Panel \"Black\" w=656 h=1016", nullptr},
        {"LabIsNotRgb", "k210c", "", raster({rawPage(656, 1016, 24, CUPS_CSPACE_CIELab, 0)}),
         1, kColourSpace, "Unsupported raster page: cupsColorSpace = 16", "", nullptr, nullptr},
        // Enumerated header fields out of their range are read as numbers.
        {"ColorSpaceOutOfRange", "k210c", "",
         [](JobInput& s) {
             EXPECT_TRUE(writeRaster(s.raster, {rawPage(656, 1016, 24, CUPS_CSPACE_RGB, 0xFF)}));
             // libcups writes no such header: the field is set in the file.
             patchHeaderField(s.raster, offsetof(cups_page_header2_t, cupsColorSpace),
                              0x7FFFFFFF);
         },
         1, kColourSpace,
         "cupsColorSpace = 2147483647", "", nullptr, nullptr},
        {"EnumsOutOfRangeAreLogged", "k210c", "",
         [](JobInput& s) {
             const RasterPage page = withHeader(rawPage(656, 1016, 24, CUPS_CSPACE_RGB, 0xFF),
                                                [](cups_page_header2_t& h) {
                                                    setRaw(h.Duplex, 7);
                                                    setRaw(h.ManualFeed, -3);
                                                    setRaw(h.Orientation, 99);
                                                });
             EXPECT_TRUE(writeRaster(s.raster, {page}));
         },
         0, "", "Orientation = 99", kWhiteCard, nullptr, nullptr},
        // A code beyond 32 bits does not wrap into range: the default ribbon stays.
        {"RibbonCodeWraps", "k210c", "",
         [](JobInput& s) {
             s.ppd = ppdWithCode(s.dir, "k210c", "*Rbn YMCKO/", "4294967306");
             EXPECT_TRUE(writeRaster(s.raster, {bluePage()}));
         },
         0, "", "rbnType idx:2147483647, rbnType:4", nullptr, "Panel \"OverCort\"", nullptr},
        // An erase mask of the panel's size at 8 bits would send 8 times the bytes.
        {"RewritableMaskAt8Bits", "k210rw", "",
         [](JobInput& s) {
             s.dataDir = dataWithGreyMask(s.dir, "k210rw_driver/bin/erasing_black.bmp", 648, 1016);
             EXPECT_TRUE(writeRaster(s.raster, {whitePage(648)}));
         },
         1,
         "ERROR: Page 1 was not printed: its rewritable image or erase mask does not have the "
         "card's size\n",
         "Rewritable images do not fit the panel", nullptr, nullptr, "RWImage"},
        // The rewritable-area mask matches the page whatever the panel resolution.
        {"Vu5820ColourAt300x600", "vu5820", "ResolutionColor=300x600 Erase=ISO",
         raster({bluePage()}), 0, "", "", nullptr, "Panel \"Yellow\" w=656 h=2032", nullptr,
         [](const Outcome& o) {
             // Colour is left only on the stripe band, under a quarter of the card.
             EXPECT_LT(inkedShare(o.decoded, "Yellow"), 0.3);
         }},
        // A printer that says more than asked: the rest is dropped before the next query.
        {"LongStatusAnswer", "k210c", "Bidi=On",
         [](JobInput& s) {
             s.peer = &longStatus;
             EXPECT_TRUE(writeRaster(s.raster, {whitePage()}));
         },
         0, "", "Discarded 8 stale bytes from the back channel", nullptr,
         "FeedCard type=0\nOutCard\nStatusQuery\n", nullptr},
        // Memory that runs out in a page refuses the page, it does not abort the filter.
        {"LargestPageWithoutMemory", "k210c", "ResolutionColor=300x600 ResolutionMono=300x1200",
         raster({atResolution(rawPage(820, 5080, 24, CUPS_CSPACE_RGB, 0x80), 300, 1200)},
                   CUPS_RASTER_WRITE_COMPRESSED),
         1, "ERROR: Page 1 was not printed: not enough memory\n", "", "", nullptr, nullptr,
         nullptr, 45},
        // Part of a status is a failed status read, not "busy" for ever.
        {"ShortStatusAnswer", "k210c", "Bidi=On",
         [](JobInput& s) {
             s.peer = &shortStatus;
             EXPECT_TRUE(writeRaster(s.raster, {whitePage()}));
         },
         0, "", "Status answer too short: 20 of 40 bytes", "StatusQuery\n", nullptr, nullptr},
    };
    // clang-format on
    return cases;
}

Outcome runCase(const Hostile& c, JobInput& s, const TempDir& logDir)
{
    const std::string ppd = s.ppd.empty() ? ppdPath(c.model) : s.ppd;
    const std::string dataDir = s.dataDir.empty() ? buildDataDir() : s.dataDir;
    Outcome o;
    if (s.peer != nullptr || c.addressSpaceMiB != 0) {
        std::vector<std::string> argv = {filterPath(), "1", "user", "title", "1", c.options};
        if (c.addressSpaceMiB != 0)
            argv.insert(argv.begin(),
                        {"/usr/bin/prlimit", "--as=" + std::to_string(c.addressSpaceMiB << 20)});
        PeerJob job;
        job.stdinFile = s.raster;
        if (s.peer != nullptr)
            job.peer = *s.peer;
        job.env = {{"PPD", ppd}, {"KELVO_LOG_DIR", logDir.path()}, {"KELVO_DATA_DIR", dataDir}};
        job.timeoutSeconds = 60;
        PeerRun run = runProgramWithPeer(argv, job);
        o.exitStatus = run.exitStatus;
        o.timedOut = run.timedOut;
        o.err = run.err;
        o.log = readFile(logDir.file("cp.log"));
        o.stream = run.stream;
    } else {
        FilterOptions f;
        f.args = {"1", "user", "title", "1", c.options};
        f.stdinFile = s.raster;
        f.ppd = ppd;
        f.logDir = logDir.path();
        f.dataDir = dataDir;
        f.timeoutSeconds = 60;
        FilterRun run = runFilter(f);
        o.exitStatus = run.exitStatus;
        o.timedOut = run.timedOut;
        o.err = run.err;
        o.log = run.log;
        o.stream = run.out;
    }
    o.decoded = kelvo::decode::decodeStream(
        std::span(reinterpret_cast<const unsigned char*>(o.stream.data()), o.stream.size()));
    o.listing = kelvo::decode::formatListing(o.decoded.commands);
    return o;
}

class HostileInputTest : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInputTest, FilterRefusesOrPrintsAsExpected)
{
    const Hostile& c = GetParam();
#ifdef KELVO_SANITIZED
    if (c.addressSpaceMiB != 0)
        GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
    TempDir dir;
    JobInput s {dir, dir.file("job.ras"), "", "", nullptr};
    c.prepare(s);
    const Outcome o = runCase(c, s, dir);

    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitStatus, c.exitStatus) << o.err;
    EXPECT_EQ(spoolerLines(o.err, "ERROR: "), c.err) << o.err;
    EXPECT_EQ(withoutSpoolerLines(o.err), "");
    if (*c.logLine != '\0') {
        EXPECT_NE(o.log.find(c.logLine), std::string::npos) << o.log;
    }
    EXPECT_TRUE(o.decoded.ok()) << kelvo::decode::formatError(*o.decoded.error);
    if (c.listing != nullptr) {
        EXPECT_EQ(o.listing, c.listing);
    }
    if (c.listingHas != nullptr) {
        EXPECT_NE(o.listing.find(c.listingHas), std::string::npos) << o.listing;
    }
    if (c.listingLacks != nullptr) {
        EXPECT_EQ(o.listing.find(c.listingLacks), std::string::npos) << o.listing;
    }
    if (c.more)
        c.more(o);
}

// The largest pages each model takes, on both sides of a card where it turns
// cards and at the finest panel resolutions, cost the filter less than
// 128 MiB of resident memory.
TEST(HostileInput, PeakMemoryOfTheLargestPagesStaysBelow128MiB)
{
#ifdef KELVO_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory is counted as the filter's own";
#endif
    // clang-format off
    const struct {
        const char* model;
        const char* options;
        RasterPage page;
    } jobs[] = {
        {"k210c", "DualSidePrinting=On ResolutionColor=300x600 ResolutionMono=300x1200",
         atResolution(rawPage(820, 5080, 24, CUPS_CSPACE_RGB, 0x80), 300, 1200)},
        {"vu5820", "DualSidePrinting=On ResolutionColor=300x600 ResolutionMono=300x1200 Erase=ISO",
         atResolution(rawPage(5080, 820, 24, CUPS_CSPACE_RGB, 0x80), 1200, 300)},
        {"q452", "DualSidePrinting=On", atResolution(rawPage(1655, 2640, 24, CUPS_CSPACE_RGB, 0x80), 600, 600)},
        {"k210rw", "", rawPage(810, 1270, 24, CUPS_CSPACE_RGB, 0x80)},
    };
    // clang-format on
    for (const auto& job : jobs) {
        TempDir dir;
        ASSERT_TRUE(
            writeRaster(dir.file("job.ras"), {job.page, job.page}, CUPS_RASTER_WRITE_COMPRESSED));
        FilterOptions f;
        f.args = {"1", "user", "title", "1", job.options};
        f.stdinFile = dir.file("job.ras");
        f.ppd = ppdPath(job.model);
        f.logDir = dir.path();
        const FilterRun run = runFilter(f);
        EXPECT_EQ(run.exitStatus, 0) << job.model << ": " << run.err;
        EXPECT_FALSE(run.out.empty()) << job.model;
        // The largest resident set of the children waited for so far.
        rusage usage {};
        ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
        EXPECT_LT(usage.ru_maxrss, 128 * 1024) << job.model << " (KiB)";
    }
}

INSTANTIATE_TEST_SUITE_P(Reproducers, HostileInputTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
