// Mask files of the data folder that are missing, unreadable, of another size
// or depth, or made for another resolution, through the real filter: what
// the log says was refused and why, what the spooler is told, and what the
// printer receives. One row per kind of mask and kind of file.

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>

#include "Listing.h"
#include "StreamDecoder.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

// Writes a grey (8-bit) or two-colour (1-bit) min-is-black BMP, black where
// dark(x, row) is true, rows counted from the picture's top.
void saveMask(const std::string& path, unsigned width, unsigned height, unsigned bpp,
              const std::function<bool(unsigned, unsigned)>& dark)
{
    FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(bpp));
    ASSERT_NE(bitmap, nullptr);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    const unsigned entries = 1u << bpp;
    for (unsigned i = 0; i < entries; ++i) {
        const auto level = static_cast<BYTE>(i * 255 / (entries - 1));
        palette[i] = {level, level, level, 0};
    }
    for (unsigned s = 0; s < height; ++s) {
        BYTE* line = FreeImage_GetScanLine(bitmap, static_cast<int>(s));
        for (unsigned x = 0; x < width; ++x) {
            const bool white = !dark(x, height - 1 - s);
            if (bpp == 8)
                line[x] = white ? 255 : 0;
            else if (white)
                line[x / 8] |= BYTE(0x80 >> (x % 8));
        }
    }
    EXPECT_TRUE(FreeImage_Save(FIF_BMP, bitmap, path.c_str(), 0));
    FreeImage_Unload(bitmap);
}

bool everywhere(unsigned, unsigned) { return true; }

bool leftEdge(unsigned x, unsigned) { return x < 50; }

using Spoil = std::function<void(const std::string& maskPath)>;

Spoil removed()
{
    return [](const std::string& path) { std::filesystem::remove(path); };
}

Spoil notABitmap()
{
    return [](const std::string& path) { std::ofstream(path) << "no picture here\n"; };
}

Spoil replacedBy(unsigned width, unsigned height, unsigned bpp,
                 bool (*dark)(unsigned, unsigned) = leftEdge)
{
    return [=](const std::string& path) { saveMask(path, width, height, bpp, dark); };
}

Spoil untouched()
{
    return [](const std::string&) {};
}

struct Outcome {
    FilterRun run;
    kelvo::decode::Decoded decoded;
};

// Pixels of a panel sent whole, by column and scanline.
struct Panel {
    std::span<const unsigned char> data;
    unsigned width = 0;
    unsigned height = 0;
    unsigned char at(unsigned x, unsigned scanline) const { return data[scanline * width + x]; }
};

Panel panel(const Outcome& o, const std::string& name)
{
    for (const kelvo::decode::Command& cmd : o.decoded.commands)
        if (cmd.op == kelvo::decode::Op::Panel && cmd.name == name)
            return {cmd.data, cmd.width, cmd.height};
    ADD_FAILURE() << "no panel " << name;
    return {};
}

struct MaskCase {
    const char* name;
    const char* model;
    const char* options;
    const char* mask; // the mask file, under the data root
    Spoil spoil;
    // The log's warnings and errors ("LOG_WARN message"), all of them, in
    // order; and the spooler's WARNING and ERROR lines. {mask} stands for
    // the mask file's path.
    std::vector<std::string> notices;
    std::string spooler;
    std::function<void(const Outcome&)> more = nullptr;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

// The messages of the log's LOG_WARN and LOG_ERROR lines, without the source
// location that ends each line.
std::vector<std::string> notices(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        for (const char* level : {"LOG_WARN ", "LOG_ERROR "}) {
            const size_t at = line.find(level);
            if (at == std::string::npos)
                continue;
            const size_t end = line.find_last_of(' ');
            found.push_back(line.substr(at, end - at));
        }
    }
    return found;
}

std::string expand(std::string text, const std::string& mask)
{
    for (size_t at = text.find("{mask}"); at != std::string::npos; at = text.find("{mask}"))
        text.replace(at, 6, mask);
    return text;
}

RasterPage pageOf(const std::string& model)
{
    // Blue with a pure black box, so that every panel carries ink.
    const bool q452 = model == "q452";
    RasterPage page = solidPage(40, 120, 200,
                                q452                ? 1324
                                : model == "k210rw" ? 648
                                                    : 656,
                                q452 ? 2112 : 1016, q452 ? 600 : 300);
    page.fill = [](unsigned x, unsigned y, unsigned char* px) {
        const bool box = x >= 100 && x < 200 && y >= 100 && y < 200;
        px[0] = box ? 0 : 40;
        px[1] = box ? 0 : 120;
        px[2] = box ? 0 : 200;
    };
    return page;
}

const std::string kMissing = "No such file or directory";
const std::string kUnusable = "its contents cannot be used";

const std::vector<MaskCase>& maskCases()
{
    // clang-format off
    static const std::vector<MaskCase> cases = {
        // Black-permission mask.
        {"BlackMaskMissing", "k210c", "", "k210c_driver/bin/kValid.bmp", removed(),
         {"LOG_WARN Mask {mask} cannot be loaded: " + kMissing},
         "WARNING: The black mask {mask} cannot be read (" + kMissing +
             "): all black goes to the black panel\n",
         [](const Outcome& o) {
             EXPECT_NE(o.run.log.find("Load kValid bitmap failed"), std::string::npos);
         }},
        {"BlackMaskNotABitmap", "k210c", "", "k210c_driver/bin/kValid.bmp", notABitmap(),
         {"LOG_WARN Mask {mask} cannot be loaded: " + kUnusable},
         "WARNING: The black mask {mask} cannot be read (" + kUnusable +
             "): all black goes to the black panel\n"},
        {"BlackMaskLandscapeOneBitHalfSize", "k210c", "", "k210c_driver/bin/kValid.bmp",
         replacedBy(508, 328, 1, everywhere), {}, "",
         [](const Outcome& o) {
             // Turned upright and scaled, it admits the box.
             const Panel black = panel(o, "Black");
             EXPECT_EQ(black.at(150, 1015 - 150), 255);
         }},
        {"BlackMaskOfTheQ452At600Dpi", "q452", "", "q452_driver/bin/kValid.bmp", untouched(),
         {}, ""},
        // Erase mask of the K210RW.
        {"EraseMaskMissing", "k210rw", "", "k210rw_driver/bin/erasing_black.bmp", removed(),
         {"LOG_WARN Mask {mask} cannot be loaded: " + kMissing},
         "WARNING: The erase mask {mask} cannot be read (" + kMissing +
             "): nothing of the card is erased\n",
         [](const Outcome& o) {
             EXPECT_NE(o.run.log.find("Load EraseMask failed, Create: 1"), std::string::npos);
         }},
        {"EraseMaskNotABitmap", "k210rw", "", "k210rw_driver/bin/erasing_black.bmp",
         notABitmap(), {"LOG_WARN Mask {mask} cannot be loaded: " + kUnusable},
         "WARNING: The erase mask {mask} cannot be read (" + kUnusable +
             "): nothing of the card is erased\n"},
        // At the panel's size a mask keeps its depth, and 8 bits do not fit the panel.
        {"EraseMaskGreyAtPanelSize", "k210rw", "", "k210rw_driver/bin/erasing_black.bmp",
         replacedBy(648, 1016, 8),
         {"LOG_WARN Mask {mask} is 648x1016 at 8 bits per pixel where 648x1016 at 1 is "
          "needed: the side cannot be sent",
          "LOG_ERROR Rewritable images do not fit the panel: print 82296 bytes, erase 658368 "
          "bytes at 8 bits, 82296 bytes expected"},
         "ERROR: Page 1 was not printed: its rewritable image or erase mask does not have the "
         "card's size\n"},
        {"EraseMaskGreyHalfSize", "k210rw", "", "k210rw_driver/bin/erasing_black.bmp",
         replacedBy(324, 508, 8), {}, ""},
        // Rewritable-area mask of the VU5820, read for the erase image and the colour side.
        {"AreaMaskMissing", "vu5820", "Erase=ISO", "card5820_driver/bin/erasing_ISO.bmp",
         removed(),
         {"LOG_WARN Mask {mask} cannot be loaded: " + kMissing,
          "LOG_WARN Mask {mask} cannot be loaded: " + kMissing,
          "LOG_WARN Erase pattern {mask} leaves no colour area on the front side"},
         "WARNING: The erase mask {mask} cannot be read (" + kMissing +
             "): the whole card is rewritable and takes no colour\n"
             "WARNING: The erase pattern {mask} leaves no colour area on the front side: its "
             "colour is not printed\n"},
        {"AreaMaskNotABitmap", "vu5820", "Erase=ISO", "card5820_driver/bin/erasing_ISO.bmp",
         notABitmap(),
         {"LOG_WARN Mask {mask} cannot be loaded: " + kUnusable,
          "LOG_WARN Mask {mask} cannot be loaded: " + kUnusable,
          "LOG_WARN Erase pattern {mask} leaves no colour area on the front side"},
         "WARNING: The erase mask {mask} cannot be read (" + kUnusable +
             "): the whole card is rewritable and takes no colour\n"
             "WARNING: The erase pattern {mask} leaves no colour area on the front side: its "
             "colour is not printed\n"},
        {"AreaMaskLandscapeOneBitHalfSize", "vu5820", "Erase=ISO",
         "card5820_driver/bin/erasing_ISO.bmp", replacedBy(508, 328, 1), {}, ""},
        // Colour panels twice as high as the page: the mask is made at the
        // page's size, so it clears the page before the panels are scaled.
        {"AreaMaskWithColourAt300x600", "vu5820", "Erase=ISO ResolutionColor=300x600",
         "card5820_driver/bin/erasing_ISO.bmp", untouched(), {}, "",
         [](const Outcome& o) {
             const Panel yellow = panel(o, "Yellow");
             ASSERT_EQ(yellow.height, 2032u);
             // Colour stays on the stripe band only, over the whole height.
             for (unsigned scanline = 0; scanline < yellow.height; ++scanline) {
                 ASSERT_NE(yellow.at(525, scanline), 0) << "scanline " << scanline;
                 ASSERT_EQ(yellow.at(30, scanline), 0) << "scanline " << scanline;
             }
         }},
    };
    // clang-format on
    return cases;
}

class MaskFileTest : public ::testing::TestWithParam<MaskCase> {};

} // namespace

TEST_P(MaskFileTest, RefusalsAreLoggedWithTheirReason)
{
    const MaskCase& c = GetParam();
    TempDir dir;
    TempDir data;
    std::filesystem::copy(buildDataDir(), data.path(), std::filesystem::copy_options::recursive);
    const std::string mask = data.path() + "/" + c.mask;
    c.spoil(mask);
    FilterOptions o;
    o.args = {"1", "user", "title", "1", c.options};
    o.stdinFile = dir.file("job.ras");
    ASSERT_TRUE(writeRaster(o.stdinFile, {pageOf(c.model)}));
    o.ppd = ppdPath(c.model);
    o.logDir = dir.path();
    o.dataDir = data.path() + "/";

    Outcome outcome {runFilter(o), {}};
    auto bytes = std::span(reinterpret_cast<const unsigned char*>(outcome.run.out.data()),
                           outcome.run.out.size());
    outcome.decoded = kelvo::decode::decodeStream(bytes);

    std::vector<std::string> expected;
    for (const std::string& notice : c.notices)
        expected.push_back(expand(notice, mask));
    EXPECT_EQ(notices(outcome.run.log), expected);
    EXPECT_EQ(spoolerLines(outcome.run.err, "WARNING: ") + spoolerLines(outcome.run.err, "ERROR: "),
              expand(c.spooler, mask));
    EXPECT_EQ(outcome.run.exitStatus, spoolerLines(outcome.run.err, "ERROR: ").empty() ? 0 : 1);
    EXPECT_TRUE(outcome.decoded.ok());
    if (c.more)
        c.more(outcome);
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskFileTest, ::testing::ValuesIn(maskCases()),
                         [](const auto& info) { return std::string(info.param.name); });
