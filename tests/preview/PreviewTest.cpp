// Card previews of real jobs: distinctive pages go through the real filter,
// kelvo-decode --png draws the stream, and a few pixels of each picture say
// whether the card is the right way up, which panel holds which colour and
// how the back is seen.

#include <FreeImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <span>

#include "Command/vrol.h"
#include "Image/BitmapPtr.h"
#include "StreamDecoder.h"
#include "support/ChildProcess.h"
#include "support/FilterRunner.h"
#include "support/RasterWriter.h"

using namespace kelvo::test;

namespace {

// Designs are drawn in 300-dpi dots of a 656 x 1016 card, top row first.
using Design = std::function<void(unsigned x, unsigned y, unsigned char* rgb)>;

void put(unsigned char* rgb, unsigned char r, unsigned char g, unsigned char b)
{
    rgb[0] = r, rgb[1] = g, rgb[2] = b;
}

bool inBox(unsigned x, unsigned y, unsigned left, unsigned top, unsigned right, unsigned bottom)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// A red mark in the top left corner, a blue one in the bottom right corner.
void cornerMarks(unsigned x, unsigned y, unsigned char* rgb)
{
    put(rgb, 255, 255, 255);
    if (inBox(x, y, 30, 30, 150, 150))
        put(rgb, 255, 0, 0);
    if (inBox(x, y, 506, 866, 626, 986))
        put(rgb, 0, 0, 255);
}

// Cyan, magenta and yellow stripes side by side across the middle.
void colourBar(unsigned x, unsigned y, unsigned char* rgb)
{
    put(rgb, 255, 255, 255);
    if (y < 300 || y >= 700)
        return;
    if (x < 218)
        put(rgb, 0, 255, 255);
    else if (x < 437)
        put(rgb, 255, 0, 255);
    else
        put(rgb, 255, 255, 0);
}

// Pure black bars low on the card, where the black panel may print, and one
// black box in the contact-chip window, where the mask keeps it off the
// black panel.
void barcode(unsigned x, unsigned y, unsigned char* rgb)
{
    put(rgb, 255, 255, 255);
    const bool bar = inBox(x, y, 100, 800, 560, 950) && (x - 100) % 40 < 20;
    if (bar || inBox(x, y, 320, 130, 410, 220))
        put(rgb, 0, 0, 0);
}

// Three black lines of "text" in the top left part.
void rewritableText(unsigned x, unsigned y, unsigned char* rgb)
{
    put(rgb, 255, 255, 255);
    if (x >= 60 && x < 400 && y >= 100 && y < 250 && (y - 100) % 60 < 30)
        put(rgb, 0, 0, 0);
}

// The text, and a red mark on the magnetic-stripe band, which a VU5820 card
// erased around the ISO stripe keeps for colour.
void textAndStripeMark(unsigned x, unsigned y, unsigned char* rgb)
{
    rewritableText(x, y, rgb);
    if (inBox(x, y, 480, 40, 570, 140))
        put(rgb, 255, 0, 0);
}

enum class Look { White, Red, Blue, Cyan, Magenta, Yellow, Dark, Inked, Blank };

const char* lookName(Look look)
{
    static const char* const names[] = {"white",  "red",  "blue",  "cyan", "magenta",
                                        "yellow", "dark", "inked", "blank"};
    return names[static_cast<int>(look)];
}

bool looksLike(const RGBQUAD& c, Look look)
{
    const int r = c.rgbRed, g = c.rgbGreen, b = c.rgbBlue;
    switch (look) {
    case Look::White: return r >= 240 && g >= 240 && b >= 240;
    case Look::Red: return r > 200 && g < 90 && b < 90;
    case Look::Blue: return b > 200 && r < 90 && g < 90;
    case Look::Cyan: return r < 90 && g > 200 && b > 200;
    case Look::Magenta: return g < 90 && r > 200 && b > 200;
    case Look::Yellow: return b < 90 && r > 200 && g > 200;
    case Look::Dark: return r < 90 && g < 90 && b < 90;
    case Look::Inked: return std::min({r, g, b}) < 200;
    case Look::Blank: return r >= 250 && g >= 250 && b >= 250;
    }
    return false;
}

// One pixel to look at: in a picture of the side ("" the side itself,
// "-cyan" its cyan panel ...), at 300-dpi card dots from the top left.
struct Probe {
    const char* picture;
    unsigned x, y;
    Look look;
};

struct Page {
    const char* name;
    Design design;
    std::vector<Probe> probes;
};

// clang-format off
const Page kCornerMarks = {"corner marks", cornerMarks, {
    {"", 90, 90, Look::Red}, {"", 566, 926, Look::Blue},
    {"", 566, 90, Look::White}, {"", 90, 926, Look::White},
    {"-yellow", 90, 90, Look::Inked}, {"-yellow", 566, 926, Look::Blank},
    {"-magenta", 90, 90, Look::Inked}, {"-magenta", 566, 926, Look::Inked},
    {"-cyan", 90, 90, Look::Blank}, {"-cyan", 566, 926, Look::Inked},
}};
// clang-format on

// clang-format off
const Page kColourBar = {"colour bar", colourBar, {
    {"", 109, 500, Look::Cyan}, {"", 328, 500, Look::Magenta}, {"", 546, 500, Look::Yellow},
    {"", 328, 150, Look::White}, {"", 328, 850, Look::White},
    {"-cyan", 109, 500, Look::Inked}, {"-cyan", 328, 500, Look::Blank},
    {"-magenta", 328, 500, Look::Inked}, {"-magenta", 546, 500, Look::Blank},
    {"-yellow", 546, 500, Look::Inked}, {"-yellow", 109, 500, Look::Blank},
}};
// clang-format on

// clang-format off
const Page kBarcode = {"barcode", barcode, {
    {"", 110, 875, Look::Dark}, {"", 130, 875, Look::White}, {"", 365, 175, Look::Dark},
    {"-black", 110, 875, Look::Inked}, {"-black", 130, 875, Look::Blank},
    {"-black", 365, 175, Look::Blank}, {"-cyan", 365, 175, Look::Inked},
    {"-cyan", 110, 875, Look::Blank},
}};
// clang-format on

// clang-format off
const Page kRewritableText = {"rewritable text", rewritableText, {
    {"", 200, 115, Look::Dark}, {"", 200, 145, Look::White}, {"", 200, 901, Look::White},
    {"", 500, 115, Look::White},
    {"-rw-print", 200, 115, Look::Inked}, {"-rw-print", 200, 145, Look::Blank},
    {"-rw-print", 200, 901, Look::Blank}, {"-rw-erase", 500, 600, Look::Inked},
}};
// clang-format on

// clang-format off
const Page kTextAndStripeMark = {"text and stripe mark", textAndStripeMark, {
    {"", 200, 115, Look::Dark}, {"", 200, 145, Look::White}, {"", 525, 90, Look::Red},
    {"-rw-print", 200, 115, Look::Inked}, {"-rw-erase", 200, 145, Look::Inked},
    {"-rw-erase", 525, 90, Look::Blank}, {"-yellow", 525, 90, Look::Inked},
    {"-overlay", 525, 500, Look::Inked}, {"-overlay", 200, 500, Look::Blank},
}};
// clang-format on

struct Model {
    const char* ppd;
    unsigned width, height, res;
};

const Model kK210C = {"k210c", 656, 1016, 300};
const Model kK210RW = {"k210rw", 648, 1016, 300};
const Model kQ452 = {"q452", 1324, 2112, 600};
const Model kVU5820 = {"vu5820", 656, 1016, 300};

struct PreviewCase {
    const char* name;
    Model model;
    const char* options;
    bool duplex;
    std::vector<const Page*> pages;
};

void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

// The two-sided jobs put the corner marks on a back, so the back is seen
// from the back: the red mark at the top left as the page has it.
// clang-format off
const PreviewCase kCases[] = {
    {"K210C", kK210C, "CMS=Off DualSidePrinting=On", true,
     {&kCornerMarks, &kColourBar, &kBarcode, &kCornerMarks}},
    {"K210C_300x600", kK210C,
     "CMS=Off DualSidePrinting=On ResolutionColor=300x600 ResolutionMono=300x600", true,
     {&kCornerMarks, &kColourBar, &kBarcode, &kCornerMarks}},
    {"Q452", kQ452, "CMS=Off DualSidePrinting=On", true,
     {&kCornerMarks, &kColourBar, &kBarcode, &kCornerMarks}},
    {"K210RW", kK210RW, "", false, {&kRewritableText}},
    {"VU5820", kVU5820, "CMS=Off DualSidePrinting=On Erase=ISO EraseBack=ISO", true,
     {&kTextAndStripeMark, &kTextAndStripeMark}},
};
// clang-format on

RasterPage rasterOf(const Model& model, const Design& design)
{
    RasterPage page = whitePage(model.width, model.height, model.res);
    const unsigned scale = model.res / 300;
    page.fill = [design, scale](unsigned x, unsigned y, unsigned char* rgb) {
        design(x / scale, y / scale, rgb);
    };
    return page;
}

ProgramRun runDecode(std::vector<std::string> args)
{
    args.insert(args.begin(), KELVO_DECODE_PATH);
    return runProgram(args, {.env = {}, .errApart = true, .timeoutSeconds = 60});
}

std::string runJob(const PreviewCase& c, const TempDir& dir)
{
    std::vector<RasterPage> pages;
    for (const Page* page : c.pages)
        pages.push_back(rasterOf(c.model, page->design));
    EXPECT_TRUE(writeRaster(dir.file("job.ras"), pages));
    FilterOptions o;
    o.args = {"1", "user", "title", "1", c.options};
    o.stdinFile = dir.file("job.ras");
    o.ppd = ppdPath(c.model.ppd);
    o.logDir = dir.path();
    const FilterRun run = runFilter(o);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string stream = dir.file("job.prn");
    std::ofstream(stream, std::ios::binary) << run.out;
    return stream;
}

// The colour of a picture's pixel, whatever its depth, at 300-dpi card dots.
class Picture {
public:
    explicit Picture(const std::string& path) : m_bitmap(FreeImage_Load(FIF_PNG, path.c_str())) {}
    bool loaded() const { return m_bitmap != nullptr; }
    unsigned width() const { return FreeImage_GetWidth(m_bitmap.get()); }
    unsigned height() const { return FreeImage_GetHeight(m_bitmap.get()); }

    RGBQUAD at(unsigned cardX, unsigned cardY) const
    {
        const unsigned x = cardX * width() / 656;
        const unsigned y = cardY * height() / 1016;
        const unsigned scanLine = height() - 1 - y;
        RGBQUAD colour {};
        if (FreeImage_GetBPP(m_bitmap.get()) > 8) {
            FreeImage_GetPixelColor(m_bitmap.get(), x, scanLine, &colour);
            return colour;
        }
        BYTE index = 0;
        FreeImage_GetPixelIndex(m_bitmap.get(), x, scanLine, &index);
        return FreeImage_GetPalette(m_bitmap.get())[index];
    }

private:
    BitmapPtr m_bitmap;
};

class CardPreviewTest : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(CardPreviewTest, PagesShowTheirMarksWhereThePageHasThem)
{
    const PreviewCase& c = GetParam();
    TempDir dir;
    const std::string stream = runJob(c, dir);
    const ProgramRun tool = runDecode({"--png", dir.file("png"), stream});
    ASSERT_EQ(tool.exitStatus, 0) << tool.err;
    const size_t cards = c.duplex ? (c.pages.size() + 1) / 2 : c.pages.size();
    EXPECT_EQ(countOf(tool.output, "== Card "), cards) << tool.output;
    EXPECT_EQ(countOf(tool.output, "incomplete"), 0u) << tool.output;

    for (size_t i = 0; i < c.pages.size(); ++i) {
        const size_t card = c.duplex ? i / 2 + 1 : i + 1;
        const char* side = c.duplex && i % 2 == 1 ? "back" : "front";
        const std::string base = dir.file("png/card" + std::to_string(card) + "-" + side);
        for (const Probe& probe : c.pages[i]->probes) {
            const Picture picture(base + probe.picture + ".png");
            ASSERT_TRUE(picture.loaded()) << base + probe.picture + ".png";
            const RGBQUAD px = picture.at(probe.x, probe.y);
            EXPECT_TRUE(looksLike(px, probe.look))
                << c.pages[i]->name << ", card " << card << " " << side << probe.picture << " at "
                << probe.x << "," << probe.y << ": expected " << lookName(probe.look) << ", is "
                << int(px.rgbRed) << "," << int(px.rgbGreen) << "," << int(px.rgbBlue);
        }
    }
    // The composite always has the card's aspect; a panel keeps its own size.
    const Picture front(dir.file("png/card1-front.png"));
    EXPECT_NEAR(double(front.height()) / front.width(), 1016.0 / 656, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Models, CardPreviewTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardPreview, FinerPanelsKeepTheirOwnSize)
{
    TempDir dir;
    const PreviewCase c = {"K210C_300x600",
                           kK210C,
                           "CMS=Off ResolutionColor=300x600 ResolutionMono=300x1200",
                           false,
                           {&kBarcode}};
    const ProgramRun tool = runDecode({"--png", dir.file("png"), runJob(c, dir)});
    ASSERT_EQ(tool.exitStatus, 0) << tool.err;
    const Picture cyan(dir.file("png/card1-front-cyan.png"));
    const Picture black(dir.file("png/card1-front-black.png"));
    const Picture side(dir.file("png/card1-front.png"));
    EXPECT_EQ(cyan.width(), 656u);
    EXPECT_EQ(cyan.height(), 2032u);
    EXPECT_EQ(black.height(), 4064u);
    EXPECT_EQ(side.width(), 656u);
    EXPECT_EQ(side.height(), 1016u);
    EXPECT_TRUE(looksLike(side.at(110, 875), Look::Dark));
    EXPECT_TRUE(looksLike(side.at(130, 875), Look::White));
}

// A stream cut inside the magenta panel: the listing stops with the offset,
// the card is drawn as far as it came and framed as incomplete.
TEST(CardPreview, CutStreamIsPreviewedAsFarAsItGoes)
{
    TempDir dir;
    const PreviewCase c = {"K210C", kK210C, "CMS=Off", false, {&kColourBar}};
    const std::string whole = readFile(runJob(c, dir));
    auto bytes = std::span(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    const auto decoded = kelvo::decode::decodeStream(bytes);
    ASSERT_GE(decoded.commands.size(), 4u);
    const auto& magenta = decoded.commands[3];
    ASSERT_EQ(magenta.name, "Magenta");
    // Half of the magenta rows arrive: the lower half, since it is sent from the bottom up.
    const size_t cut = magenta.offset + magenta.size + magenta.data.size() / 2;
    const std::string cutFile = dir.file("cut.prn");
    std::ofstream(cutFile, std::ios::binary) << whole.substr(0, cut);

    const ProgramRun tool = runDecode({"--png", dir.file("png"), cutFile});
    EXPECT_EQ(tool.exitStatus, 1);
    EXPECT_NE(tool.err.find("offset " + std::to_string(magenta.offset) + ": truncated Panel"),
              std::string::npos)
        << tool.err;
    EXPECT_NE(tool.output.find("== Card 1: K210C, 1 side; front: Y M(cut at row 508); incomplete"),
              std::string::npos)
        << tool.output;
    const Picture side(dir.file("png/card1-front.png"));
    EXPECT_TRUE(looksLike(side.at(3, 3), Look::Red)) << "the incomplete card's frame";
    // Yellow arrived whole; of magenta only the rows below the middle.
    EXPECT_TRUE(looksLike(side.at(546, 500), Look::Yellow));
    const RGBQUAD upper = side.at(328, 400), lower = side.at(328, 600);
    EXPECT_GT(upper.rgbGreen, 200) << "magenta rows above the cut never came";
    EXPECT_LT(lower.rgbGreen, 90) << "magenta rows below the cut came";
    const Picture panel(dir.file("png/card1-front-magenta.png"));
    EXPECT_EQ(panel.height(), 1016u);
}

// A panel head may announce any size; the picture of a panel far larger than
// its data and than any printer takes is left out, the card still drawn.
TEST(CardPreview, PanelAnnouncingAHugeSizeIsNotDrawn)
{
    TempDir dir;
    const unsigned char data[4] = {255, 255, 255, 255};
    std::string stream;
    for (const Cmd& cmd : {vrolMakeFeedCard(SEND_CARD_FEED),
                           vrolMakeSendYMCHead("Black", 65535, 65535, sizeof data, 0, RBN_YMCKO,
                                               PRINT_TYPE_NORMAL, PRINT_SIDE_NORMAL)})
        stream.append(reinterpret_cast<const char*>(cmd.Data()), cmd.GetLen());
    stream.append(reinterpret_cast<const char*>(data), sizeof data);
    const Cmd out = vrolMakeOutCard();
    stream.append(reinterpret_cast<const char*>(out.Data()), out.GetLen());
    std::ofstream(dir.file("huge.prn"), std::ios::binary) << stream;

    const ProgramRun tool = runDecode({"--png", dir.file("png"), dir.file("huge.prn")});
    EXPECT_EQ(tool.exitStatus, 0) << tool.err;
    EXPECT_EQ(tool.err, "kelvo-decode: not drawn: " + dir.file("png/card1-front-black.png") +
                            ": the panel announces 65535 x 65535 dots\n");
    EXPECT_TRUE(Picture(dir.file("png/card1-front.png")).loaded());
}

} // namespace
