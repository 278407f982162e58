/*
 * Builds the table of printer models with the options each one offers, and answers lookups into it
 * and into a second table of option ranges and fallbacks. MakeRows fills in each row's fixed
 * facts, then passes the row's option list through the Add helpers, which create their entries
 * with Offer. Offer takes the limits from kJobOptions, the same table ReadSetting in JobInfo.cpp
 * checks codes against, so both sides share one range. ModelRows builds the rows on first use and
 * keeps them, and the Find functions return pointers into these tables or null.
 */
#include "Job/ModelTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The filter reads every option on every model; a PPD that leaves one out
// gets its fallback. Resolutions fall back to the model's first entry.
// clang-format off
constexpr JobOption kJobOptions[] = {
    {"DualSidePrinting", 0, 1, 0},
    {"Rotation", 0, 3, 0},
    {"ResolutionColor", 1, 2, 1},
    {"ResolutionMono", 1, 4, 1},
    {"Rbn", 0, 23, RBN_YMCKO},
    {"CMS", 0, 1, 1},
    {"Bidi", 0, 1, 0},
    {"MonoPrint", 0, 1, 0},
    {"CardType", 0, 5, RW_CARD_MBLACK},
    {"CardInput", 0, 2, RW_INPUT_F},
    {"CardOutput", 0, 1, RW_OUTPUT_A},
    {"PrintTemp", 0, 20, 10},
    {"Speed", 0, 20, 10},
    {"ErasingTemp", 0, 20, 10},
    {"Halftone", 0, 2, 0},
    {"Erase", 0, 5, RW_ERASING_BLACK},
    {"EraseBack", 0, 6, RW_ERASING_BLACK},
    {"PrintArea", 0, 2, 0},
    {"PrintAreaB", 0, 2, 0},
    {"MarginOfNonErasable", 0, 30, 2},
    {"MarginOfNonErasableB", 0, 30, 2},
    {"MarginOfErasable", 0, 30, 2},
    {"MarginOfErasableB", 0, 30, 2},
    // The erasable-area offsets are chosen as 0..60 and mean -30..30 dots.
    {"HorOffsetOfErasable", 0, 60, 30},
    {"HorOffsetOfErasableB", 0, 60, 30},
    {"VerOffsetOfErasable", 0, 60, 30},
    {"VerOffsetOfErasableB", 0, 60, 30},
};
// clang-format on

ModelOption Offer(const char* keyword, const char* text, std::vector<OptionChoice> choices,
                  int defaultCode)
{
    // The keyword must have an entry in kJobOptions, since its range is read straight through this
    // pointer. A new option therefore goes into that table before a model offers it.
    const JobOption* option = FindJobOption(keyword);
    // The choices are not compared with the range copied here. A choice coded outside lo..hi would
    // be read by ReadSetting as the fallback: a code 6 under "Erase", whose range ends at 5, would
    // give RW_ERASING_BLACK.
    return {keyword, text, std::move(choices), defaultCode, option->lo, option->hi};
}

// Steps -10..+10 around a normal setting, coded 0..20.
std::vector<OptionChoice> Steps(const std::string& label)
{
    std::vector<OptionChoice> choices;
    // The code is step + 10: step -10 gives "Minus10" with code 0, step 3 gives "Plus3" with code
    // 13. The rules for PrintTemp, Speed and ErasingTemp have a shift of 0, so the setting itself
    // stays 0..20 and 10 means normal.
    for (int step = -10; step <= 10; ++step) {
        // The sign is spelled out in the name and written separately in the label, so the number
        // is taken without it. Zero needs its own branch below, or it would come out as "Plus0".
        const std::string number = std::to_string(std::abs(step));
        if (step < 0)
            choices.push_back({"Minus" + number, step + 10, label + " -" + number});
        else if (step == 0)
            choices.push_back({"Zero", 10, label + " normal"});
        else
            choices.push_back({"Plus" + number, step + 10, label + " +" + number});
    }
    return choices;
}

// Margins of 0..30 dots.
std::vector<OptionChoice> Dots()
{
    std::vector<OptionChoice> choices;
    // A margin's code is its number of dots, with no shift when it is read. The loop's end matches
    // the upper limit of 30 in kJobOptions, so the two have to change together.
    for (int dots = 0; dots <= 30; ++dots)
        choices.push_back({"Dots" + std::to_string(dots), dots, std::to_string(dots) + " dots"});
    return choices;
}

// Shifts of -30..+30 dots, coded 0..60.
std::vector<OptionChoice> Shifts()
{
    std::vector<OptionChoice> choices;
    // The 30 added here is taken off again by the -30 shift of the offset rules in JobInfo.cpp: 12
    // dots is "Plus12" with code 42, read back as 42 - 30 = 12. Codes from zero up also stay clear
    // of -1, which an option lookup returns when the job has no such option.
    for (int dots = -30; dots <= 30; ++dots) {
        const std::string number = std::to_string(std::abs(dots));
        if (dots < 0)
            choices.push_back({"Minus" + number, dots + 30, "-" + number + " dots"});
        else if (dots == 0)
            choices.push_back({"Zero", 30, "0 dots"});
        else
            choices.push_back({"Plus" + number, dots + 30, "+" + number + " dots"});
    }
    return choices;
}

// Card handling, every model.
void AddCardOptions(std::vector<ModelOption>& options)
{
    // These are the codes NeedRotate compares: 1 turns pages whose Side() is FRONT, 2 those on the
    // BACK, 3 both. In a one-sided job Side() stays FRONT, so code 2 turns nothing.
    options.push_back(Offer("Rotation", "Rotation",
                            {{"None", 0, "No rotation"},
                             {"Front", 1, "Rotate front side 180 degrees"},
                             {"Back", 2, "Rotate back side 180 degrees"},
                             {"Both", 3, "Rotate both sides 180 degrees"}},
                            0));
    options.push_back(Offer("Bidi", "Printer answers",
                            {{"Off", 0, "Do not wait for the printer"},
                             {"On", 1, "Wait for the printer's answers and status"}},
                            0));
    options.push_back(Offer("Halftone", "Halftoning",
                            {{"ErrorDiffusion", 0, "Error diffusion"},
                             {"LineScreen", 1, "Line screen"},
                             {"Threshold", 2, "Threshold"}},
                            0));
}

// Not offered for the K210RW, whose row has twoSided set to false. "Off" is not the last word on
// duplex: when it reads 0, a spooler "Duplex" choice of DuplexNoTumble or DuplexTumble still sets
// it to 1.
void AddTwoSidedOptions(std::vector<ModelOption>& options)
{
    options.push_back(Offer("DualSidePrinting", "Two-sided printing",
                            {{"Off", 0, "One-sided"}, {"On", 1, "Two-sided"}}, 0));
}

void AddColourOptions(std::vector<ModelOption>& options)
{
    // The ribbon codes are enum values with gaps (0, 2, 4, 10, 13), not positions in this list.
    // Reordering the choices changes nothing in a job, while renumbering them changes the rbnType
    // it gets.
    options.push_back(Offer("Rbn", "Ribbon",
                            {{"YMCK", RBN_YMCK, "YMCK"},
                             {"YMCKHalf", RBN_YMCK_HALF, "YMCK half panel"},
                             {"YMCKO", RBN_YMCKO, "YMCKO"},
                             {"KOnly", RBN_K, "K (black only)"},
                             {"YMCKOHalf", RBN_YMCKO_HALF, "YMCKO half panel"}},
                            RBN_YMCKO));
    options.push_back(Offer("CMS", "Colour management", {{"Off", 0, "Off"}, {"On", 1, "On"}}, 1));
    // With "Off" chosen, a job whose "ColorModel" choice is "Gray" still prints in black, because
    // JobInfo then sets MonoPrint itself.
    options.push_back(
        Offer("MonoPrint", "Monochrome", {{"Off", 0, "Colour"}, {"On", 1, "Black only"}}, 0));
}

// Panel resolutions of the 300 dpi colour models.
void AddResolutionOptions(std::vector<ModelOption>& options)
{
    // Codes start at 1 because PickResolution uses code - 1 as the index into the row's
    // colourResolutions: code 2 picks kColour300[1], 300 x 600 dpi. The order here must follow
    // that vector.
    options.push_back(Offer("ResolutionColor", "Colour panel resolution",
                            {{"300x300", 1, "300 x 300 dpi"}, {"300x600", 2, "300 x 600 dpi"}}, 1));
    // The same pairing holds with kMono300, where code 4 picks entry 3, 300 x 1200 dpi. A code
    // outside the vector picks the first entry.
    options.push_back(Offer("ResolutionMono", "Black panel resolution",
                            {{"300x300", 1, "300 x 300 dpi"},
                             {"300x600", 2, "300 x 600 dpi"},
                             {"300x900", 3, "300 x 900 dpi"},
                             {"300x1200", 4, "300 x 1200 dpi"}},
                            1));
}

// Shared by the K210RW and the VU5820. "Erase" is added by each model's own function with its own
// labels and default; adding it here as well would list the keyword twice, and FindModelOption
// returns just the first match.
void AddRewritableOptions(std::vector<ModelOption>& options)
{
    options.push_back(Offer("CardType", "Card type",
                            {{"MBlack", RW_CARD_MBLACK, "Black (M)"},
                             {"MBlue", RW_CARD_MBLUE, "Blue (M)"},
                             {"RBlack", RW_CARD_RBLACK, "Black (R)"},
                             {"Custom1", RW_CARD_CUSTOM1, "Custom 1"},
                             {"Custom2", RW_CARD_CUSTOM2, "Custom 2"},
                             {"Custom3", RW_CARD_CUSTOM3, "Custom 3"}},
                            RW_CARD_MBLACK));
    options.push_back(Offer("PrintTemp", "Print temperature", Steps("Print temperature"), 10));
    options.push_back(Offer("Speed", "Print speed", Steps("Print speed"), 10));
    options.push_back(
        Offer("ErasingTemp", "Erasing temperature", Steps("Erasing temperature"), 10));
}

// Card input and output of the K210RW, and the part of the card it erases.
void AddK210RWFeedOptions(std::vector<ModelOption>& options)
{
    // The VU5820 does not offer card input or output. When the lookup answers -1 for them,
    // ReadSetting uses RW_INPUT_F and RW_OUTPUT_A, the same values that are the defaults here.
    options.push_back(Offer("CardInput", "Card input",
                            {{"Feeder", RW_INPUT_F, "Feeder"},
                             {"Manual", RW_INPUT_M, "Manual slot"},
                             {"Back", RW_INPUT_B, "Rear slot"}},
                            RW_INPUT_F));
    options.push_back(
        Offer("CardOutput", "Card output",
              {{"Auto", RW_OUTPUT_A, "Output stacker"}, {"Manual", RW_OUTPUT_M, "Manual slot"}},
              RW_OUTPUT_A));
    options.push_back(Offer("Erase", "Erase area",
                            {{"Whole", RW_ERASING_BLACK, "Whole card"},
                             {"White", RW_ERASING_WHITE, "Nothing (white mask)"},
                             {"ISO", RW_ERASING_ISO, "Around ISO magnetic stripe"},
                             {"AFNOR", RW_ERASING_AFNOR, "Around AFNOR magnetic stripe"},
                             {"Magnetic", RW_ERASING_MAGNETIC, "Magnetic card layout"},
                             {"Window", RW_ERASING_CUSTOM, "Custom pattern"}},
                            RW_ERASING_BLACK));
}

// The VU5820's rewritable area on each side, and what each side receives.
void AddVU5820AreaOptions(std::vector<ModelOption>& options)
{
    // clang-format off
    const std::vector<OptionChoice> areas = {
        {"Whole", RW_ERASING_BLACK, "Whole card rewritable, no colour"},
        {"White", RW_ERASING_WHITE, "No rewritable area"},
        {"ISO", RW_ERASING_ISO, "All but the ISO magnetic stripe"},
        {"AFNOR", RW_ERASING_AFNOR, "All but the AFNOR magnetic stripe"},
        {"Magnetic", RW_ERASING_MAGNETIC, "Lower patch of a magnetic card"},
        {"Window", RW_ERASING_CUSTOM, "Custom pattern"}};
    // clang-format on
    std::vector<OptionChoice> backAreas = areas;
    // Added to the back's copy alone, because the range of "EraseBack" reaches 6 while that of
    // "Erase" ends at 5. In the shared list, code 6 chosen for the front would be read as
    // RW_ERASING_BLACK.
    backAreas.push_back({"WindowReversed", RW_ERASING_CUSTOM_R, "Custom pattern, reversed"});
    // The default offered is the custom pattern, code 5, while the fallback in kJobOptions is code
    // 0. The default counts only if the lookup returns it; an answer of -1 makes the whole card
    // rewritable.
    options.push_back(Offer("Erase", "Rewritable area, front", areas, RW_ERASING_CUSTOM));
    options.push_back(Offer("EraseBack", "Rewritable area, back", backAreas, RW_ERASING_CUSTOM));

    const std::vector<OptionChoice> prints = {
        {"ColourAndRewritable", 0, "Colour and rewritable parts"},
        {"Colour", 1, "Colour part only"},
        {"Rewritable", 2, "Rewritable part only"}};
    options.push_back(Offer("PrintArea", "Front prints", prints, 0));
    options.push_back(Offer("PrintAreaB", "Back prints", prints, 0));
    options.push_back(
        Offer("MarginOfNonErasable", "Colour margin around rewritable area, front", Dots(), 2));
    options.push_back(
        Offer("MarginOfNonErasableB", "Colour margin around rewritable area, back", Dots(), 2));
    options.push_back(Offer("MarginOfErasable", "Erase area inset, front", Dots(), 2));
    options.push_back(Offer("MarginOfErasableB", "Erase area inset, back", Dots(), 2));
    // The default code 30 is the middle of 0..60 and is read as 30 - 30 = 0, no shift.
    options.push_back(
        Offer("HorOffsetOfErasable", "Rewritable area shift across, front", Shifts(), 30));
    options.push_back(
        Offer("HorOffsetOfErasableB", "Rewritable area shift across, back", Shifts(), 30));
    options.push_back(
        Offer("VerOffsetOfErasable", "Rewritable area shift along, front", Shifts(), 30));
    options.push_back(
        Offer("VerOffsetOfErasableB", "Rewritable area shift along, back", Shifts(), 30));
}

// Sizes are counted at dotsPer, and JobInfo scales them by resolution / dotsPer in whole numbers,
// so resolutions should be multiples of dotsPer. Each dataFolder ends in a slash because
// KValidMaskPath appends the file name directly to it.
std::vector<ModelRow> MakeRows()
{
    // The 300 dpi colour panels: 300 x 300 or 300 x 600 dpi for colour, up to
    // 300 x 1200 dpi for black; 300 x 900 dpi goes out in the 300 x 300 mode.
    const std::vector<PanelResolution> kColour300 = {{300, 300, DPI_300_300},
                                                     {300, 600, DPI_300_600}};
    // clang-format off
    const std::vector<PanelResolution> kMono300 = {{300, 300, DPI_300_300},
                                                   {300, 600, DPI_300_600},
                                                   {300, 900, DPI_300_300},
                                                   {300, 1200, DPI_300_1200}};
    // clang-format on

    // The colour panels of the K210C and VU5820 run bottom first, as their
    // printers read them; the Q452 takes every picture top first.
    constexpr RowOrder kTop = RowOrder::TopFirst;
    constexpr RowOrder kBottom = RowOrder::BottomFirst;
    const OverlayPanel kOverlay300 {.width = 656, .height = 1016, .mode = DPI_300_300};

    // The long side of 4064 is the card at the finest page resolution: 1200 / 300 * 1016. The
    // short side stays at 656 because pages are always 300 dpi across.
    ModelRow k210c {
        .code = K210C,
        .name = "K210C",
        .dataFolder = "k210c_driver/bin/",
        .stdWidth = 656,
        .stdHeight = 1016,
        .dotsPer = 300,
        .colourResolutions = kColour300,
        .monoResolutions = kMono300,
        .pageAcross = 300,
        .pageAlong = {300, 600, 900, 1200},
        .largestShortSide = 656,
        .largestLongSide = 4064,
        .render = RenderKind::Render210,
        .printer = PrinterKind::PrinterK210C,
        .ribbon = RibbonKind::Colour,
        .rows = {.renderedPage = kBottom,
                 .colourPanels = kBottom,
                 .overlay = kBottom,
                 .rewritableImages = kTop,
                 .rewritableArea = kTop},
        .areaCommands = true,
        .overlay = kOverlay300,
        .rewritable = false,
        .twoSided = true,
        .options = {},
    };
    // The list is empty until these calls, and their order is the order of the model's options.
    // They must run before the return below, which copies the rows.
    AddCardOptions(k210c.options);
    AddTwoSidedOptions(k210c.options);
    AddColourOptions(k210c.options);
    AddResolutionOptions(k210c.options);

    // With both resolution lists empty, PickResolution returns at once and leaves the panel
    // resolutions alone. In a fresh JobInfo they stay 0, and so do the output colour and mono
    // sizes.
    ModelRow k210rw {
        .code = K210RW,
        .name = "K210RW",
        .dataFolder = "k210rw_driver/bin/",
        .stdWidth = 648,
        .stdHeight = 1016,
        .dotsPer = 300,
        .colourResolutions = {},
        .monoResolutions = {},
        .pageAcross = 300,
        .pageAlong = {300},
        .largestShortSide = 648,
        .largestLongSide = 1016,
        .render = RenderKind::Render210RW,
        .printer = PrinterKind::Printer210RW,
        .ribbon = RibbonKind::Rewritable,
        .rows = {.renderedPage = kTop,
                 .colourPanels = kBottom,
                 .overlay = kBottom,
                 .rewritableImages = kTop,
                 .rewritableArea = kTop},
        .areaCommands = true,
        .overlay = std::nullopt,
        .rewritable = true,
        .twoSided = false,
        .options = {},
    };
    AddCardOptions(k210rw.options);
    AddRewritableOptions(k210rw.options);
    AddK210RWFeedOptions(k210rw.options);

    // Sizes here are counted at 600 dpi, so 600 / 600 * 1324 leaves the width as it stands. One
    // entry per resolution list makes it fixed: PickResolution takes it without asking for an
    // option, and no resolution options are added below.
    ModelRow q452 {
        .code = Q452,
        .name = "Q452",
        .dataFolder = "q452_driver/bin/",
        .stdWidth = 1324,
        .stdHeight = 2112,
        .dotsPer = 600,
        .colourResolutions = {{600, 600, DPI_600_600}},
        .monoResolutions = {{600, 600, DPI_600_600}},
        .pageAcross = 600,
        .pageAlong = {600},
        .largestShortSide = 1324,
        .largestLongSide = 2112,
        .render = RenderKind::Render452,
        .printer = PrinterKind::PrinterQ452,
        .ribbon = RibbonKind::Colour,
        .rows = {.renderedPage = kTop,
                 .colourPanels = kTop,
                 .overlay = kTop,
                 .rewritableImages = kTop,
                 .rewritableArea = kTop},
        .areaCommands = false,
        .overlay = std::nullopt,
        .rewritable = false,
        .twoSided = true,
        .options = {},
    };
    AddCardOptions(q452.options);
    AddTwoSidedOptions(q452.options);
    AddColourOptions(q452.options);

    // Card size and panel resolutions equal the K210C's, but the rendered page runs top first
    // while the colour panels run bottom first. On the K210C both run bottom first, so code that
    // assumes one order for the two does not carry over.
    ModelRow vu5820 {
        .code = VU5820,
        .name = "VU5820",
        .dataFolder = "card5820_driver/bin/",
        .stdWidth = 656,
        .stdHeight = 1016,
        .dotsPer = 300,
        .colourResolutions = kColour300,
        .monoResolutions = kMono300,
        .pageAcross = 300,
        .pageAlong = {300, 600, 900, 1200},
        .largestShortSide = 656,
        .largestLongSide = 4064,
        .render = RenderKind::Render5820,
        .printer = PrinterKind::Printer5820,
        .ribbon = RibbonKind::Colour,
        .rows = {.renderedPage = kTop,
                 .colourPanels = kBottom,
                 .overlay = kBottom,
                 .rewritableImages = kTop,
                 .rewritableArea = kTop},
        .areaCommands = true,
        .overlay = kOverlay300,
        .rewritable = true,
        .twoSided = true,
        .options = {},
    };
    AddCardOptions(vu5820.options);
    AddTwoSidedOptions(vu5820.options);
    AddColourOptions(vu5820.options);
    AddResolutionOptions(vu5820.options);
    AddRewritableOptions(vu5820.options);
    AddVU5820AreaOptions(vu5820.options);

    return {k210c, k210rw, q452, vu5820};
}

} // namespace

// The table is built once and handed out as const, so its rows never move. JobInfo relies on this,
// as it keeps a plain pointer to its row.
const std::vector<ModelRow>& ModelRows()
{
    // A local static is initialised on the first call, and the language makes that happen once
    // even when several threads arrive together.
    static const std::vector<ModelRow> rows = MakeRows();
    return rows;
}

// Returns null for an unknown code. JobInfo::Read then drives the job with FallbackModel and logs
// the number it was given.
const ModelRow* FindModel(int code)
{
    const std::vector<ModelRow>& rows = ModelRows();
    auto row = std::find_if(rows.begin(), rows.end(),
                            [code](const ModelRow& model) { return model.code == code; });
    return row != rows.end() ? &*row : nullptr;
}

// The K210C row must stay in MakeRows, since the result of the search is dereferenced directly.
const ModelRow& FallbackModel() { return *FindModel(K210C); }

// Searches what this one model offers, so null can mean an option that kJobOptions knows but the
// model lacks, such as "CardInput" on the Q452. The pointer lies inside the model's own list and
// is good only as long as that row lives unchanged.
const ModelOption* FindModelOption(const ModelRow& model, const char* keyword)
{
    auto option =
        std::find_if(model.options.begin(), model.options.end(),
                     [keyword](const ModelOption& offered) { return offered.keyword == keyword; });
    return option != model.options.end() ? &*option : nullptr;
}

// Knows every option whatever the model, which lets JobInfo read the full set for each job. The
// pointer refers to a constant table and stays valid for the whole run.
const JobOption* FindJobOption(const char* keyword)
{
    // Compares the text, not the pointers, and upper and lower case differ. The keyword must not
    // be null.
    auto option = std::find_if(
        std::begin(kJobOptions), std::end(kJobOptions),
        [keyword](const JobOption& known) { return std::strcmp(known.keyword, keyword) == 0; });
    return option != std::end(kJobOptions) ? option : nullptr;
}
