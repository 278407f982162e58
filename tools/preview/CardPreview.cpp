/*
 * Turns a decoded card into pictures with FreeImage: one composite per side and one picture per
 * panel as received. For a composite, Layers gathers the side's panels into ink planes of card
 * size, and composePixel stacks the planes of a dot into its colour. A panel picture skips the
 * planes and copies the received bytes as palette indices. Both paths use rowFromTop to undo the
 * sending order, and both turn rows over because FreeImage stores the bottom row first.
 * writeCardPreviews drives the two and stops at the first file that cannot be saved.
 */
#include "CardPreview.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace kelvo::preview {

namespace {

struct Rgb {
    unsigned char r, g, b;
};

constexpr Rgb kOverlayTint = {170, 205, 255};
constexpr Rgb kBareOutline = {0, 140, 160};
constexpr Rgb kEraseMark = {240, 140, 40};
constexpr Rgb kIncompleteFrame = {210, 0, 0};
constexpr Rgb kBlackInk = {25, 25, 25};
constexpr Rgb kBlueInk = {30, 60, 170};
// Tenths of the overlay tint laid over the colours it covers.
constexpr int kOverlayTenths = 1;
constexpr unsigned kFrameWidth = 6;
constexpr unsigned kHatchSpacing = 12;
constexpr double kInchesPerMetre = 39.3701;
// Well above the largest panel of any model (656 x 4064 black dots).
constexpr size_t kMaxPanelBytes = 16u << 20;

// FreeImage is initialised once, with the first picture, for the process.
struct FreeImageSession {
    FreeImageSession() { FreeImage_Initialise(FALSE); }
    ~FreeImageSession() { FreeImage_DeInitialise(); }
};

// The local static is built on the first call and torn down at process exit; panelPicture and
// sidePicture both call this before they allocate a bitmap.
void initialiseFreeImage() { static FreeImageSession session; }

void setResolution(FIBITMAP* bitmap, unsigned dpiX, unsigned dpiY)
{
    // FreeImage takes dots per metre, and adding 0.5 rounds to the nearest: 300 dpi gives
    // 11811.03, stored as 11811.
    FreeImage_SetDotsPerMeterX(bitmap, static_cast<unsigned>(dpiX * kInchesPerMetre + 0.5));
    FreeImage_SetDotsPerMeterY(bitmap, static_cast<unsigned>(dpiY * kInchesPerMetre + 0.5));
}

// The colour a full amount of the panel's ink gives on a white card.
Rgb inkOf(PanelKind kind)
{
    switch (kind) {
    case PanelKind::Yellow: return {255, 255, 0};
    case PanelKind::Magenta: return {255, 0, 255};
    case PanelKind::Cyan: return {0, 255, 255};
    case PanelKind::Overlay: return kOverlayTint;
    case PanelKind::RWErase: return kEraseMark;
    // Black, the rewritable print and panels of unknown kind are all shown in black.
    default: return {0, 0, 0};
    }
}

// Moves a channel from white towards full by amount out of 255, rounding down. The start need not
// be white, as composePixel passes the colour so far: mix(255, 170, 25) is (255 * 230 + 170 * 25)
// / 255 = 246.
unsigned char mix(unsigned char white, unsigned char full, unsigned amount)
{
    return static_cast<unsigned char>((white * (255 - amount) + full * amount) / 255);
}

// Row of the panel picture, counted from its top, that the panel's r-th
// received row holds.
unsigned rowFromTop(const Panel& panel, unsigned r)
{
    // The first row received of a bottom-up panel of 1016 rows is row 1015 from the top, so a
    // panel cut short fills its lower end. r must stay below height, or the unsigned subtraction
    // wraps.
    return panel.bottomUp ? panel.height - 1 - r : r;
}

// The card side as planes of card size, top row first: ink amounts 0..255.
struct Layers {
    unsigned width, height;
    std::vector<unsigned char> y, m, c, k, overlay, erase, print;
    bool hasOverlay = false, hasErase = false, hasPrint = false;

    Layers(unsigned w, unsigned h)
        : width(w), height(h), y(w * h), m(w * h), c(w * h), k(w * h), overlay(w * h), erase(w * h),
          print(w * h)
    {
    }

    // Asking for the overlay or a rewritable plane also marks it as present, even if the panel
    // delivers no rows. composePixel needs this to tell a side without an erase panel from one
    // whose erase image is empty.
    std::vector<unsigned char>* planeOf(PanelKind kind)
    {
        switch (kind) {
        case PanelKind::Yellow: return &y;
        case PanelKind::Magenta: return &m;
        case PanelKind::Cyan: return &c;
        case PanelKind::Black: return &k;
        case PanelKind::Overlay: hasOverlay = true; return &overlay;
        case PanelKind::RWErase: hasErase = true; return &erase;
        case PanelKind::RWPrint: hasPrint = true; return &print;
        case PanelKind::Other: break;
        }
        return nullptr;
    }

    // Lays the panel's received rows onto its plane at their place on the
    // card; finer panels put several rows into one card row, the most ink wins.
    void add(const Panel& panel)
    {
        std::vector<unsigned char>* plane = planeOf(panel.kind);
        if (plane == nullptr)
            return;
        // Columns beyond the card are dropped and only delivered rows are read, whatever size the
        // panel announces.
        const unsigned columns = std::min(panel.width, width);
        const unsigned rows = panel.rowsReceived();
        for (unsigned r = 0; r < rows; ++r) {
            // panel.top counts in panel rows, so the sum is divided as a whole: with top 0 and 3
            // rows per card row, panel rows 30, 31 and 32 all land on card row 10.
            const unsigned cardRow = (panel.top + rowFromTop(panel, r)) / panel.rowsPerCardRow;
            if (cardRow >= height)
                continue;
            const unsigned char* src = panel.data.data() + r * panel.rowBytes();
            unsigned char* dst = plane->data() + cardRow * width;
            for (unsigned x = 0; x < columns; ++x) {
                // The leftmost dot sits in the highest bit: x = 10 reads bit 5 of byte 1. A set
                // bit becomes 255, so both panel depths share one ink scale.
                const unsigned char v =
                    panel.bits ? ((src[x >> 3] >> (7 - (x & 7))) & 1) * 255 : src[x];
                dst[x] = std::max(dst[x], v);
            }
        }
    }

    // A bare place next to overlay: where the outline of the bare area runs.
    bool bareEdge(unsigned x, unsigned yy) const
    {
        const size_t i = yy * width + x;
        if (overlay[i] != 0)
            return false;
        // The border tests come before the indexing; without them a dot at the card's edge would
        // look into the neighbouring row or outside the plane.
        return (x > 0 && overlay[i - 1] != 0) || (x + 1 < width && overlay[i + 1] != 0) ||
               (yy > 0 && overlay[i - width] != 0) || (yy + 1 < height && overlay[i + width] != 0);
    }
};

// Later steps paint over earlier ones, so their order is the stacking order. Erasing after the
// print step, for instance, would wipe out the new image.
Rgb composePixel(const Layers& layers, const Card& card, unsigned x, unsigned yy)
{
    const size_t i = yy * layers.width + x;
    // Dye: each ink takes away its complementary light.
    Rgb px = {static_cast<unsigned char>(255 - layers.c[i]),
              static_cast<unsigned char>(255 - layers.m[i]),
              static_cast<unsigned char>(255 - layers.y[i])};
    // Resin black covers the dye.
    const unsigned k = layers.k[i];
    px = {mix(px.r, 0, k), mix(px.g, 0, k), mix(px.b, 0, k)};
    if (layers.hasOverlay && layers.overlay[i] != 0) {
        // Multiplying first matters: 255 * 1 / 10 is 25, while 1 / 10 alone would be 0 in
        // integers.
        const unsigned amount = 255 * kOverlayTenths / 10;
        px = {mix(px.r, kOverlayTint.r, amount), mix(px.g, kOverlayTint.g, amount),
              mix(px.b, kOverlayTint.b, amount)};
    }
    // A K210RW side without an erase panel gets neither blanking nor hatching. The hatch is
    // diagonal: dots where x + yy is a multiple of 12, such as (5, 7), are darker.
    const bool erased = layers.erase[i] != 0;
    if (erased) {
        px = {255, 255, 255};
    } else if (card.model == Model::K210RW && layers.hasErase) {
        // Not erased: the card keeps what it showed before.
        const unsigned char grey = (x + yy) % kHatchSpacing == 0 ? 200 : 236;
        px = {grey, grey, grey};
    }
    // The VU5820 prints its image only where the rewritable patch lies.
    if (layers.print[i] != 0 && (card.model != Model::VU5820 || erased))
        px = card.rwCardType == "mblue" ? kBlueInk : kBlackInk;
    // Comes last so that neither print nor hatching hides the outline.
    if (layers.hasOverlay && layers.bareEdge(x, yy))
        px = kBareOutline;
    return px;
}

// Row yy counted from the top of a 24-bit picture.
BYTE* rowOf(FIBITMAP* bitmap, unsigned height, unsigned yy)
{
    return FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - yy));
}

void putPixel(BYTE* row, unsigned x, Rgb px)
{
    // The FI_RGBA indices follow FreeImage's channel order, which depends on the platform.
    row[3 * x + FI_RGBA_RED] = px.r;
    row[3 * x + FI_RGBA_GREEN] = px.g;
    row[3 * x + FI_RGBA_BLUE] = px.b;
}

// Replaces the outermost kFrameWidth dots on each edge, so it has to run after the pixels are
// filled in.
void drawFrame(FIBITMAP* bitmap, unsigned width, unsigned height, Rgb colour)
{
    for (unsigned yy = 0; yy < height; ++yy) {
        BYTE* row = rowOf(bitmap, height, yy);
        for (unsigned x = 0; x < width; ++x)
            if (x < kFrameWidth || yy < kFrameWidth || x >= width - kFrameWidth ||
                yy >= height - kFrameWidth)
                putPixel(row, x, colour);
    }
}

std::string panelSlug(const Panel& panel)
{
    switch (panel.kind) {
    case PanelKind::Yellow: return "yellow";
    case PanelKind::Magenta: return "magenta";
    case PanelKind::Cyan: return "cyan";
    case PanelKind::Black: return "black";
    case PanelKind::Overlay: return "overlay";
    case PanelKind::RWPrint: return "rw-print";
    case PanelKind::RWErase: return "rw-erase";
    case PanelKind::Other: break;
    }
    std::string slug;
    // Going through unsigned char keeps std::isalnum and std::tolower defined for bytes above 127.
    // Other characters become underscores, so a slash in a name cannot change the file's path.
    for (unsigned char ch : panel.name)
        slug += std::isalnum(ch) ? static_cast<char>(std::tolower(ch)) : '_';
    return slug.empty() ? "panel" : slug;
}

bool savePng(FIBITMAP* bitmap, const std::string& path, PreviewFiles& files)
{
    // A null bitmap, as a failed allocation leaves it, is reported like a failed write. The path
    // is listed only once the save has succeeded.
    if (bitmap == nullptr || !FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_Z_BEST_SPEED)) {
        files.error = "cannot write " + path;
        return false;
    }
    files.paths.push_back(path);
    return true;
}

} // namespace

bool drawablePanel(const Panel& panel)
{
    return panel.width > 0 && panel.height > 0 && panel.rowBytes() * panel.height <= kMaxPanelBytes;
}

BitmapPtr panelPicture(const Panel& panel, const Card& card)
{
    if (!drawablePanel(panel))
        return nullptr;
    initialiseFreeImage();
    BitmapPtr bitmap(FreeImage_Allocate(static_cast<int>(panel.width),
                                        static_cast<int>(panel.height), panel.bits ? 1 : 8));
    if (!bitmap)
        return bitmap;
    const Rgb ink = inkOf(panel.kind);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    const unsigned entries = panel.bits ? 2 : 256;
    // Index 0 is white and the highest index full ink. FreeImage_Allocate clears the pixels, so
    // rows that never arrived keep index 0 and stay white.
    for (unsigned v = 0; v < entries; ++v) {
        const unsigned amount = panel.bits ? v * 255 : v;
        palette[v].rgbRed = mix(255, ink.r, amount);
        palette[v].rgbGreen = mix(255, ink.g, amount);
        palette[v].rgbBlue = mix(255, ink.b, amount);
    }
    // FreeImage keeps the bottom row first; the panel rows are copied as they
    // are, both being packed the same way (1-bit rows leftmost dot first).
    const size_t rowBytes = std::min<size_t>(panel.rowBytes(), FreeImage_GetPitch(bitmap.get()));
    for (unsigned r = 0; r < panel.rowsReceived(); ++r) {
        const int scanLine = static_cast<int>(panel.height - 1 - rowFromTop(panel, r));
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), scanLine),
                    panel.data.data() + r * panel.rowBytes(), rowBytes);
    }
    // The finer vertical resolution keeps the card's proportions: 3 rows per card row at 300 dpi
    // are stored as 300 x 900.
    setResolution(bitmap.get(), card.dpi, card.dpi * panel.rowsPerCardRow);
    return bitmap;
}

BitmapPtr sidePicture(const Card& card, size_t side)
{
    initialiseFreeImage();
    Layers layers(card.width, card.height);
    // at() throws std::out_of_range for a side the card lacks. Panels too large for a picture of
    // their own still count here, because the planes have the card's size, not the panel's.
    for (const Panel& panel : card.sides.at(side).panels)
        layers.add(panel);
    BitmapPtr bitmap(
        FreeImage_Allocate(static_cast<int>(card.width), static_cast<int>(card.height), 24));
    if (!bitmap)
        return bitmap;
    for (unsigned yy = 0; yy < card.height; ++yy) {
        BYTE* row = rowOf(bitmap.get(), card.height, yy);
        for (unsigned x = 0; x < card.width; ++x)
            putPixel(row, x, composePixel(layers, card, x, yy));
    }
    if (!card.complete)
        drawFrame(bitmap.get(), card.width, card.height, kIncompleteFrame);
    setResolution(bitmap.get(), card.dpi, card.dpi);
    return bitmap;
}

std::string sideName(size_t side)
{
    if (side == 0)
        return "front";
    if (side == 1)
        return "back";
    return "side" + std::to_string(side + 1);
}

PreviewFiles writeCardPreviews(const Card& card, const std::string& dir)
{
    PreviewFiles files;
    const std::string prefix = dir + "/card" + std::to_string(card.number) + "-";
    // All composites are saved before the first panel picture, the order PreviewFiles promises for
    // paths. After a failure the files already written stay listed.
    for (size_t s = 0; s < card.sides.size(); ++s)
        if (!savePng(sidePicture(card, s).get(), prefix + sideName(s) + ".png", files))
            return files;
    for (size_t s = 0; s < card.sides.size(); ++s) {
        std::map<std::string, int> seen;
        for (const Panel& panel : card.sides[s].panels) {
            std::string name = prefix + sideName(s) + "-" + panelSlug(panel);
            // Repeats on one side are numbered from the second: card1-front-black.png, then
            // card1-front-black-2.png. Counting comes before the drawable test, so a skipped panel
            // still uses up its number.
            if (const int n = ++seen[name]; n > 1)
                name += "-" + std::to_string(n);
            if (!drawablePanel(panel)) {
                files.skipped.push_back(name + ".png: the panel announces " +
                                        std::to_string(panel.width) + " x " +
                                        std::to_string(panel.height) + " dots");
                continue;
            }
            if (!savePng(panelPicture(panel, card).get(), name + ".png", files))
                return files;
        }
    }
    return files;
}

} // namespace kelvo::preview
