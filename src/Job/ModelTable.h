#pragma once
// What the filter knows about each printer model, one row per model: its data
// folder, card and panel sizes, the pages it takes, the renderer, printer and
// ribbons it gets, the order of its scanlines, its overlay and area commands,
// and the job options it offers. Adding a model is adding a row (and the
// classes that are truly new to it); no other code asks for a printer code.

#include <optional>
#include <string>
#include <vector>

#include "Job/JobEnums.h"

// A job option as the filter reads it, whatever the model: the codes it takes;
// a missing option or any other code leaves the fallback code.
struct JobOption {
    const char* keyword;
    int lo;
    int hi;
    int fallback;
};

// One value of an option as a model offers it: the name the PPD gives it, the
// integer code the filter reads and the text shown to users.
struct OptionChoice {
    std::string name;
    int code;
    std::string text;
};

struct ModelOption {
    std::string keyword;
    std::string text;
    std::vector<OptionChoice> choices;
    int defaultCode;
    int lo; // codes the filter takes (JobOption); others leave its fallback
    int hi;
};

// A panel resolution and the mode word the printer receives for it.
struct PanelResolution {
    int across;
    int along;
    dpi_mode_e mode;
};

enum class RenderKind { Render210, Render210RW, Render452, Render5820 };
enum class PrinterKind { PrinterK210C, Printer210RW, PrinterQ452, Printer5820 };
// Colour: the job's ribbon setting picks the colour ribbon. Rewritable: the
// side is a rewritable card whatever the ribbon setting.
enum class RibbonKind { Colour, Rewritable };

// Which way the scanlines of a picture run. A picture made from raster bytes
// holds the page top in scanline 0 (top first); a picture the image library
// reads from a file holds its bottom row there (bottom first).
enum class RowOrder { TopFirst, BottomFirst };

// The order of each picture of a card side on one model. Pictures a model
// never makes are given too, so that every question has an answer; where the
// order is reversed is told in Render/RowOrder.h.
struct RowOrders {
    RowOrder renderedPage;     // the page as the model's renderer hands it over
    RowOrder colourPanels;     // the colour ribbon's page and its Y, M, C and K planes
    RowOrder overlay;          // the overlay panel of the YMCKO ribbons
    RowOrder rewritableImages; // the packed print and erase images
    RowOrder rewritableArea;   // the mask that keeps colour off the rewritable area
};

// The overlay panel: it covers the whole card in one size and mode, whatever
// the resolution of the colour panels.
struct OverlayPanel {
    unsigned width;
    unsigned height;
    dpi_mode_e mode;
};

struct ModelRow {
    int code; // the PPD's model number
    const char* name;
    const char* dataFolder; // under the data root, with a trailing slash

    // Standard page of a card side: stdWidth x stdHeight dots per dotsPer dpi
    // across and along the card. Rendered pages and panels have this size per
    // dotsPer dpi of their resolution; the rewritable images have it as is.
    int stdWidth;
    int stdHeight;
    int dotsPer;

    // Panel resolutions. One entry: fixed, no option read. Several: the
    // option's code n (1-based) chooses entry n, anything else the first.
    // None: the model has no such panels.
    std::vector<PanelResolution> colourResolutions;
    std::vector<PanelResolution> monoResolutions;

    // Raster pages the model takes: the one resolution across the card, the
    // resolutions along it, and the largest page (short side, long side).
    unsigned pageAcross;
    std::vector<unsigned> pageAlong;
    unsigned largestShortSide;
    unsigned largestLongSide;

    RenderKind render;
    PrinterKind printer;
    RibbonKind ribbon;
    RowOrders rows;
    // The printer is told the area of the colour and black panels (SetYMC,
    // SetK) before their data; without, panels cover the whole card.
    bool areaCommands;
    // None: the overlay panel is not sent to this model.
    std::optional<OverlayPanel> overlay;
    bool rewritable; // sides have a rewritable part
    bool twoSided;   // the printer turns cards

    std::vector<ModelOption> options;
};

// Every model, in the order of their codes.
const std::vector<ModelRow>& ModelRows();
// The row of a printer code, or null.
const ModelRow* FindModel(int code);
// The row a job of an unknown printer code is driven with: the K210C's.
const ModelRow& FallbackModel();
// The option of a model, or null when the model does not offer it.
const ModelOption* FindModelOption(const ModelRow& model, const char* keyword);
// The filter's reading of an option, or null for an unknown keyword.
const JobOption* FindJobOption(const char* keyword);
