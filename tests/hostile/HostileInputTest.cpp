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
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <thread>

#include "Listing.h"
#include "bidi/PageCanceller.h"
#include "StreamDecoder.h"
#include "peer/PeerHarness.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"
#include "support/Slowdown.h"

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
    // From the SIGTERM to the filter's end, when it was sent.
    std::optional<double> secondsAfterSigterm;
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
    // The files it writes are limited to this size (0 = no limit).
    unsigned fileSizeKiB = 0;
    // The filter gets SIGTERM once its log holds this line (null = never).
    const char* sigtermAfterLogLine = nullptr;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

std::function<void(JobInput&)> raster(std::vector<RasterPage> pages,
                                      cups_mode_t mode = CUPS_RASTER_WRITE)
{
    return [pages, mode](JobInput& s) { EXPECT_TRUE(writeRaster(s.raster, pages, mode)); };
}

// Two white pages, the second one's header changed in the file: a 32-bit
// field set to value, or the stream cut inside that header (cutAt bytes of it
// kept).
std::function<void(JobInput&)> damagedSecondHeader(cups_mode_t mode, size_t offset, int value,
                                                   long cutAt = -1)
{
    return [=](JobInput& s) {
        const RasterPage page = whitePage();
        // The first page's bytes (with the sync word) tell where the second header starts.
        ASSERT_TRUE(writeRaster(s.raster, {page}, mode));
        const auto secondHeader = std::filesystem::file_size(s.raster);
        ASSERT_TRUE(writeRaster(s.raster, {page, page}, mode));
        if (cutAt >= 0) {
            std::filesystem::resize_file(s.raster, secondHeader + static_cast<size_t>(cutAt));
            return;
        }
        int fd = open(s.raster.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, &value, sizeof value, static_cast<off_t>(secondHeader + offset)),
                  static_cast<ssize_t>(sizeof value));
        close(fd);
    };
}

// A copy of the build's data folders in which one file is made by make.
std::function<void(JobInput&)> dataWith(const std::string& file,
                                        std::function<void(const std::string& path)> make,
                                        RasterPage page)
{
    return [=](JobInput& s) {
        const std::string root = s.dir.path() + "/data/";
        std::filesystem::copy(buildDataDir(), root, std::filesystem::copy_options::recursive);
        std::filesystem::remove(root + file);
        make(root + file);
        s.dataDir = root;
        EXPECT_TRUE(writeRaster(s.raster, {page}));
    };
}

void makeFifo(const std::string& path) { EXPECT_EQ(mkfifo(path.c_str(), 0644), 0); }

// A BMP file of its headers and palette only: it claims a picture of the
// given size and holds none of its pixels.
std::function<void(const std::string&)> bmpWithoutPixels(int width, int height, uint16_t bpp,
                                                         uint32_t compression = 0)
{
    return [=](const std::string& path) {
        const uint32_t palette = bpp <= 8 ? (4u << bpp) : 0;
        const uint32_t dataStart = 14 + 40 + palette;
        std::vector<unsigned char> file(dataStart, 0);
        auto put = [&](size_t at, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                file[at + i] = static_cast<unsigned char>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put(2, dataStart, 4);
        put(10, dataStart, 4);
        put(14, 40, 4);
        put(18, static_cast<uint32_t>(width), 4);
        put(22, static_cast<uint32_t>(height), 4);
        put(26, 1, 2);
        put(28, bpp, 2);
        put(30, compression, 4);
        for (uint32_t i = 0; i < palette / 4; ++i)
            put(54 + 4 * i, (i * 255 / ((palette / 4) - 1)) * 0x010101u, 4);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
        close(fd);
    };
}

// The spooler was warned with a text that holds this.
std::function<void(const Outcome&)> warned(std::string text)
{
    return [text](const Outcome& o) {
        EXPECT_NE(spoolerLines(o.err, "WARNING: ").find(text), std::string::npos) << o.err;
    };
}

const char* const kWhiteCard = "FeedCard type=0\nOutCard\n";
const char* const kTooLarge = "ERROR: Page 1 was not printed: the page is larger than a card\n";
const char* const kNoResolution =
    "ERROR: Page 1 was not printed: the printer has no such resolution\n";
const char* const kDamagedAfterPage1 =
    "ERROR: The raster stream is damaged after page 1: the pages after it were not printed\n";
const char* const kShortStatus =
    "ERROR: The printer's status answer was cut short (20 of 40 bytes): the job was stopped\n";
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
    static const PeerScript shortSecondStatus =
        exchanges({"answer=auto", "answer=auto", "answer=auto", "answer=20"});
    static const PeerScript noDrainReply = exchanges({"drain=none"});
    static const PeerScript silentAnswer = exchanges({"drain=ok answer=silent"});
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
        // Other resolutions are resampled to the card, as long as the page stays
        // within the memory bound.
        {"K210CAt600Dpi", "k210c", "",
         raster({solidPage(40, 120, 200, 1312, 2032, 600)}), 0, "", "", nullptr,
         "Panel \"Yellow\" w=656 h=1016", nullptr},
        {"K210RWAt600Dpi", "k210rw", "", raster({solidPage(40, 120, 200, 1296, 2032, 600)}), 0,
         "", "", nullptr, "RWImage", nullptr},
        {"K210CAt1200DpiIsBeyondTheBound", "k210c", "",
         raster({atResolution(claimingPage(64, 96, 0), 1200, 1200)}), 1, kNoResolution,
         "Unsupported raster page: HWResolution = 1200", "", nullptr, nullptr},
        {"PageBeyondTheBoundInPixels", "k210c", "",
         raster({atResolution(claimingPage(2000, 2200, 0), 600, 600)}), 1, kTooLarge,
         "Unsupported raster page: cupsWidth x cupsHeight = 4400000", "", nullptr, nullptr},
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
        // A code that is no whole decimal number keeps the option's default.
        {"RibbonCodeInHex", "k210c", "",
         [](JobInput& s) {
             s.ppd = ppdWithCode(s.dir, "k210c", "*Rbn YMCKO/", "0x0A");
             EXPECT_TRUE(writeRaster(s.raster, {bluePage()}));
         },
         0, "", "is not a whole decimal number", nullptr, "Panel \"OverCort\"", nullptr},
        {"RibbonCodeFullWidthDigit", "k210c", "",
         [](JobInput& s) {
             s.ppd = ppdWithCode(s.dir, "k210c", "*Rbn YMCKO/", "\xEF\xBC\x94");
             EXPECT_TRUE(writeRaster(s.raster, {bluePage()}));
         },
         0, "", "rbnType idx:-1, rbnType:4", nullptr, "Panel \"OverCort\"", nullptr},
        {"RibbonCodeWithTrailingLetters", "k210c", "Rbn=YMCK",
         [](JobInput& s) {
             s.ppd = ppdWithCode(s.dir, "k210c", "*Rbn YMCK/", "0abc");
             EXPECT_TRUE(writeRaster(s.raster, {bluePage()}));
         },
         0, "", "rbnType idx:-1, rbnType:4", nullptr, "Panel \"OverCort\"", nullptr},
        // An erase mask of the panel's size at 8 bits would send 8 times the bytes.
        {"RewritableMaskAt8Bits", "k210rw", "",
         [](JobInput& s) {
             s.dataDir = dataWithGreyMask(s.dir, "k210rw_driver/bin/erasing_black.bmp", 648, 1016);
             EXPECT_TRUE(writeRaster(s.raster, {whitePage(648)}));
         },
         1,
         "ERROR: Page 1 was not printed: its rewritable image or erase mask does not have the "
         "card's size\n",
         "Rewritable images do not fit the panel", "", nullptr, nullptr},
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
        // A header libcups rejects after page 1 cuts the job short: said, never
        // taken for the end of the job, and no half of a two-sided card.
        {"SecondHeaderHeightZero", "k210c", "",
         damagedSecondHeader(CUPS_RASTER_WRITE, offsetof(cups_page_header2_t, cupsHeight), 0), 1,
         kDamagedAfterPage1, "", kWhiteCard, nullptr, nullptr},
        {"SecondHeaderBytesPerLineZero", "k210c", "",
         damagedSecondHeader(CUPS_RASTER_WRITE, offsetof(cups_page_header2_t, cupsBytesPerLine),
                             0),
         1, kDamagedAfterPage1, "", kWhiteCard, nullptr, nullptr},
        {"SecondHeaderCutShort", "k210c", "", damagedSecondHeader(CUPS_RASTER_WRITE, 0, 0, 300), 1,
         kDamagedAfterPage1, "", kWhiteCard, nullptr, nullptr},
        {"CompressedSecondHeaderHeightZero", "k210c", "",
         damagedSecondHeader(CUPS_RASTER_WRITE_COMPRESSED,
                             offsetof(cups_page_header2_t, cupsHeight), 0),
         1, kDamagedAfterPage1, "", kWhiteCard, nullptr, nullptr},
        {"TwoSidedSecondHeaderCutShort", "k210c", "DualSidePrinting=On",
         damagedSecondHeader(CUPS_RASTER_WRITE, 0, 0, 300), 1,
         "ERROR: The raster stream is damaged after page 1: its card and the pages after it were "
         "not printed\n",
         "", "", nullptr, nullptr},
        // Data files that would hang the job or cost gigabytes: the job goes on
        // as with a missing file, and the spooler hears why.
        {"FifoAsBlackMask", "k210c", "",
         dataWith("k210c_driver/bin/kValid.bmp", makeFifo, whitePage()), 0, "",
         "cannot be loaded: it is not a regular file", kWhiteCard, nullptr, nullptr,
         warned("kValid.bmp cannot be read (it is not a regular file)")},
        {"FifoAsProfile", "k210c", "", dataWith("k210c_driver/bin/cms.icc", makeFifo, bluePage()),
         0, "", "", nullptr, "Panel \"Yellow\"", nullptr,
         warned("cms.icc cannot be read (it is not a regular file)")},
        {"MaskClaims30000Squared", "k210c", "",
         dataWith("k210c_driver/bin/kValid.bmp", bmpWithoutPixels(30000, 30000, 24), whitePage()),
         0, "", "", kWhiteCard, nullptr, nullptr,
         warned("kValid.bmp cannot be read (it claims 30000x30000 pixels")},
        {"EraseMaskClaims100000Squared", "k210rw", "",
         dataWith("k210rw_driver/bin/erasing_black.bmp", bmpWithoutPixels(100000, 100000, 1),
                  whitePage(648)),
         0, "", "", nullptr, "RWImage", nullptr,
         warned("erasing_black.bmp cannot be read (it claims 100000x100000 pixels")},
        {"AreaMaskClaims40000Squared", "vu5820", "",
         dataWith("card5820_driver/bin/erasing_custom.bmp", bmpWithoutPixels(40000, 40000, 8),
                  whitePage()),
         0, "", "", nullptr, nullptr, nullptr,
         warned("erasing_custom.bmp cannot be read (it claims 40000x40000 pixels")},
        {"MaskWithoutPixels", "k210c", "",
         dataWith("k210c_driver/bin/kValid.bmp", bmpWithoutPixels(656, 1016, 24), whitePage()),
         0, "", "", kWhiteCard, nullptr, nullptr,
         warned("kValid.bmp cannot be read (it is cut short")},
        {"Rle8MaskWithoutPixels", "k210c", "",
         dataWith("k210c_driver/bin/kValid.bmp", bmpWithoutPixels(656, 1016, 8, 1), whitePage()),
         0, "", "", kWhiteCard, nullptr, nullptr,
         warned("kValid.bmp cannot be read (it is cut short")},
        // Memory that runs out in a page refuses the page, it does not abort the filter.
        {"LargestPageWithoutMemory", "k210c", "ResolutionColor=300x600 ResolutionMono=300x1200",
         raster({atResolution(rawPage(820, 5080, 24, CUPS_CSPACE_RGB, 0x80), 300, 1200)},
                   CUPS_RASTER_WRITE_COMPRESSED),
         1, "ERROR: Page 1 was not printed: not enough memory\n", "", "", nullptr, nullptr,
         nullptr, 45},
        // A cancelled job stops within a second of SIGTERM, with no printer
        // error, however the printer is waited for.
        {"SigtermWhileTheDrainGetsNoReply", "k210c", "Bidi=On",
         [](JobInput& s) {
             s.peer = &noDrainReply;
             EXPECT_TRUE(writeRaster(s.raster, {whitePage()}));
         },
         0, "", "Get status", nullptr, nullptr, "FeedCard", nullptr, 0, 0, "Get status"},
        {"SigtermWhileTheBackChannelIsSilent", "k210c", "Bidi=On",
         [](JobInput& s) {
             s.peer = &silentAnswer;
             EXPECT_TRUE(writeRaster(s.raster, {whitePage()}));
         },
         0, "", "Get status", nullptr, nullptr, "FeedCard", nullptr, 0, 0, "Get status"},
        // A log disk that fills up: the job prints, and the spooler hears once
        // that its log is incomplete.
        {"LogFileFull", "k210c", "", raster({whitePage()}), 0, "", "", kWhiteCard, nullptr,
         nullptr,
         [](const Outcome& o) {
             const std::string warnings = spoolerLines(o.err, "WARNING: ");
             EXPECT_NE(warnings.find("this job's log is incomplete"), std::string::npos) << o.err;
             EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << o.err;
         },
         0, 4},
        // A page that cannot be turned for want of memory is refused, not printed
        // on its side.
        {"LandscapePageWithoutMemoryToTurn", "k210c", "",
         raster({rawPage(5080, 820, 24, CUPS_CSPACE_RGB, 0x80)}, CUPS_RASTER_WRITE_COMPRESSED), 1,
         "ERROR: Page 1 was not printed: it could not be turned or scaled to the card (not enough "
         "memory)\n",
         "could not be turned upright", "", nullptr, nullptr, nullptr, 55},
        // Part of a status is a failed status read, not "busy" for ever.
        {"ShortStatusAnswer", "k210c", "Bidi=On",
         [](JobInput& s) {
             s.peer = &shortStatus;
             EXPECT_TRUE(writeRaster(s.raster, {whitePage()}));
         },
         1, kShortStatus, "Status answer too short: 20 of 40 bytes", "StatusQuery\n", nullptr,
         nullptr},
        {"ShortSecondStatusAnswer", "k210c", "Bidi=On",
         [](JobInput& s) {
             s.peer = &shortSecondStatus;
             EXPECT_TRUE(writeRaster(s.raster, {whitePage(), whitePage()}));
         },
         1, kShortStatus, "Status answer too short: 20 of 40 bytes",
         "StatusQuery\nFeedCard type=0\nOutCard\nStatusQuery\n", nullptr, nullptr},
    };
    // clang-format on
    return cases;
}

// Sends the filter SIGTERM once its log holds a line, as the spooler does
// when the job is cancelled, and notes when.
class Canceller {
public:
    Canceller(std::string pidFile, std::string logFile, std::string line)
        : m_thread([=, this] {
              const auto deadline = Clock::now() + std::chrono::seconds(30);
              while (readFile(logFile).find(line) == std::string::npos) {
                  if (Clock::now() >= deadline)
                      return;
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              const pid_t pid = std::atoi(readFile(pidFile).c_str());
              if (pid > 0 && kill(pid, SIGTERM) == 0)
                  m_sentAt = Clock::now();
          })
    {
    }
    ~Canceller()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    // Seconds from the signal to now, once it was sent.
    std::optional<double> SecondsSince()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (!m_sentAt)
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - *m_sentAt).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> m_sentAt;
    std::thread m_thread;
};

Outcome runCase(const Hostile& c, JobInput& s, const TempDir& logDir)
{
    const std::string ppd = s.ppd.empty() ? ppdPath(c.model) : s.ppd;
    const std::string dataDir = s.dataDir.empty() ? buildDataDir() : s.dataDir;
    Outcome o;
    if (s.peer != nullptr || c.addressSpaceMiB != 0 || c.fileSizeKiB != 0) {
        std::vector<std::string> argv = {filterPath(), "1", "user", "title", "1", c.options};
        if (c.addressSpaceMiB != 0)
            argv.insert(argv.begin(),
                        {"/usr/bin/prlimit", "--as=" + std::to_string(c.addressSpaceMiB << 20)});
        if (c.fileSizeKiB != 0)
            argv.insert(argv.begin(),
                        {"/usr/bin/prlimit", "--fsize=" + std::to_string(c.fileSizeKiB << 10)});
        PeerJob job;
        job.stdinFile = s.raster;
        if (s.peer != nullptr)
            job.peer = *s.peer;
        job.env = {{"PPD", ppd}, {"KELVO_LOG_DIR", logDir.path()}, {"KELVO_DATA_DIR", dataDir}};
        job.timeoutSeconds = 60;
        PeerRun run;
        if (c.sigtermAfterLogLine != nullptr) {
            const std::string pidFile = s.dir.file("pid");
            std::vector<char*> args;
            for (std::string& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            Canceller canceller(pidFile, logDir.file("cp.log"), c.sigtermAfterLogLine);
            run = runChildWithPeer(
                [&] {
                    PageCanceller::writePidFile(pidFile.c_str());
                    execv(args[0], args.data());
                    return false;
                },
                job);
            o.secondsAfterSigterm = canceller.SecondsSince();
        } else {
            run = runProgramWithPeer(argv, job);
        }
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
    if (c.sigtermAfterLogLine != nullptr) {
        ASSERT_TRUE(o.secondsAfterSigterm) << "no SIGTERM was sent";
        EXPECT_LT(*o.secondsAfterSigterm, 1.0 * kSlowdown);
        EXPECT_EQ(o.err.find("offline-report"), std::string::npos) << o.err;
    }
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
