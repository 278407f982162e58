#include "Job/JobInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "Log/log4z.h"

namespace {

// How an option becomes a setting: the shift from the choice's code to the
// setting and the line that logs both. Its range and fallback are the
// option's in the model table.
struct OptionRule {
    const char* name;
    int shift;
    const char* message; // logs the raw code and the resulting setting
};

constexpr OptionRule kDualSidePrinting {"DualSidePrinting", 0,
                                        "DualSidePrinting idx:%d, duplex:%d"};
constexpr OptionRule kRotation {"Rotation", 0, "Rotation idx:%d, rotate:%d"};
constexpr OptionRule kRbn {"Rbn", 0, "rbnType idx:%d, rbnType:%d"};
constexpr OptionRule kCMS {"CMS", 0, "CMS idx:%d, cms:%d"};
constexpr OptionRule kBidi {"Bidi", 0, "Bidirection idx:%d, bidi:%d"};
constexpr OptionRule kMonoPrint {"MonoPrint", 0, "Monochrome Print idx:%d, MonoPrint:%d"};
constexpr OptionRule kCardType {"CardType", 0, "Card Type idx:%d, rwCardType:%d"};
constexpr OptionRule kCardInput {"CardInput", 0, "Card Input idx:%d, rwCardInput:%d"};
constexpr OptionRule kCardOutput {"CardOutput", 0, "Card Output idx:%d, rwCardOutput:%d"};
constexpr OptionRule kPrintTemp {"PrintTemp", 0, "Printing Temperature idx:%d, rwPtrTemp:%d"};
constexpr OptionRule kSpeed {"Speed", 0, "Speed idx:%d, rwSpeed:%d"};
constexpr OptionRule kErasingTemp {"ErasingTemp", 0, "Erasing Temperature idx:%d, rwEraseTemp:%d"};
constexpr OptionRule kHalftone {"Halftone", 0, "RW halftone idx:%d, rwHalftone:%d"};
constexpr OptionRule kErase {"Erase", 0, "RW erasing front idx:%d, rwErasing:%d"};
constexpr OptionRule kEraseBack {"EraseBack", 0, "RW erasing back idx:%d, rwErasingR:%d"};
constexpr OptionRule kPrintArea {"PrintArea", 0, "VU5820 PrintArea idx:%d, vu5820PrintArea:%d"};
constexpr OptionRule kPrintAreaB {"PrintAreaB", 0,
                                  "VU5820 PrintArea Back idx:%d, vu5820PrintAreaB:%d"};
constexpr OptionRule kMarginOfNonErasable {
    "MarginOfNonErasable", 0, "MarginOfNonErasable front idx:%d, vu5820MarginOfNonErasable:%d"};
constexpr OptionRule kMarginOfNonErasableB {
    "MarginOfNonErasableB", 0, "MarginOfNonErasable back idx:%d, vu5820MarginOfNonErasable:%d"};
constexpr OptionRule kMarginOfErasable {"MarginOfErasable", 0,
                                        "MarginOfErasable front idx:%d, vu5820MarginOfErasable:%d"};
constexpr OptionRule kMarginOfErasableB {"MarginOfErasableB", 0,
                                         "MarginOfErasable back idx:%d, vu5820MarginOfErasable:%d"};
// The erasable-area offsets are chosen as 0..60 and mean -30..30 dots.
constexpr OptionRule kHorOffsetOfErasable {
    "HorOffsetOfErasable", -30, "HorOffsetOfErasable front idx:%d, vu5820HorOffsetOfErasable:%d"};
constexpr OptionRule kHorOffsetOfErasableB {
    "HorOffsetOfErasableB", -30, "HorOffsetOfErasable back idx:%d, vu5820HorOffsetOfErasable:%d"};
constexpr OptionRule kVerOffsetOfErasable {
    "VerOffsetOfErasable", -30, "VerOffsetOfErasable front idx:%d, vu5820VerOffsetOfErasable:%d"};
constexpr OptionRule kVerOffsetOfErasableB {
    "VerOffsetOfErasableB", -30, "VerOffsetOfErasable back idx:%d, vu5820VerOffsetOfErasable:%d"};

// Reads one option into its setting and logs both.
template <typename Field>
void ReadSetting(const JobInfo::OptionLookup& codeOf, const OptionRule& rule, Field& field)
{
    const JobOption* option = FindJobOption(rule.name);
    int idx = codeOf(rule.name);
    int value = (idx >= option->lo && idx <= option->hi) ? idx : option->fallback;
    value += rule.shift;
    field = static_cast<Field>(value);
    LOGFMTD(rule.message, idx, value);
}

// The name of the marked (or default) choice of a PPD option, or "".
std::string MarkedChoiceName(ppd_file_t* ppd, const char* option)
{
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, option);
    return choice != nullptr ? choice->choice : "";
}

// A number text read in full: a value beyond int saturates instead of
// wrapping, so that "4294967306" stays out of every option's range.
int ReadNumber(const char* text)
{
    const long value = strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// A choice's code text when it is a whole decimal number, a sign and spaces
// around it allowed, read as ReadNumber does; none for anything else ("0x0A",
// "4abc", "", a full-width digit), which would otherwise read as its leading
// digits or as 0 and pick a choice nobody made.
std::optional<int> ReadWholeNumber(const char* text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    const char* p = text;
    while (isSpace(*p))
        ++p;
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    if (end == digits)
        return std::nullopt;
    for (const char* rest = end; *rest != '\0'; ++rest) {
        if (!isSpace(*rest))
            return std::nullopt;
    }
    return ReadNumber(p);
}

// Sizes in pixels from a resolution of the page header, which may hold any
// 32-bit value: computed in 64 bits and kept within int.
int ScaledSize(unsigned resolution, int dpi, int dots)
{
    const int64_t size = int64_t {resolution} / dpi * dots;
    return static_cast<int>(std::min<int64_t>(size, INT_MAX));
}

// A fixed panel resolution, or the one the option's code n (1..count) picks,
// else the first. The code read is logged; a fixed or absent one logs the
// model number. A model without such panels leaves them alone.
void PickResolution(const std::vector<PanelResolution>& choices, const char* keyword,
                    const JobInfo::OptionLookup& codeOf, int& idx, int (&res)[2], dpi_mode_e& mode)
{
    if (choices.empty())
        return;
    std::size_t entry = 0;
    if (choices.size() > 1) {
        idx = codeOf(keyword);
        if (idx >= 1 && static_cast<std::size_t>(idx) <= choices.size())
            entry = static_cast<std::size_t>(idx) - 1;
    }
    res[0] = choices[entry].across;
    res[1] = choices[entry].along;
    mode = choices[entry].mode;
}

} // namespace

std::string kelvoDataRoot()
{
    const char* root = getenv("KELVO_DATA_DIR");
    if (root == nullptr || *root == '\0')
        return "/opt/tavorex/";
    std::string folder = root;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

JobInfo::JobInfo(ppd_file_t* ppd, const char* jobId) { Initialize(ppd, jobId); }

int JobInfo::GetOptionChoiceIndex(const char* option, ppd_file_t* ppd)
{
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, option);
    if (choice == nullptr) {
        ppd_option_t* opt = ppdFindOption(ppd, option);
        if (opt == nullptr)
            return -1;
        choice = ppdFindChoice(opt, opt->defchoice);
        if (choice == nullptr)
            return -1;
    }
    const char* code = choice->code ? choice->code : "";
    const std::optional<int> value = ReadWholeNumber(code);
    if (!value) {
        LOGFMTW("Option %s: the code \"%s\" of its choice %s is not a whole decimal number: the "
                "option keeps its default",
                option, code, choice->choice);
        return -1;
    }
    return *value;
}

void JobInfo::Initialize(ppd_file_t* ppd, const char* jobId)
{
    LOGFMTD("jobinfo Initialize in, ppd: %p, jobId: %s", static_cast<void*>(ppd),
            jobId ? jobId : "(null)");
    Read(
        ppd ? ppd->model_number : 0, jobId,
        [ppd](const char* keyword) { return GetOptionChoiceIndex(keyword, ppd); },
        [ppd](const char* keyword) { return MarkedChoiceName(ppd, keyword); });
}

void JobInfo::Initialize(int modelNumber, const char* jobId, const OptionLookup& codeOf,
                         const ChoiceNameLookup& nameOf)
{
    LOGFMTD("jobinfo Initialize in, model: %d, jobId: %s", modelNumber, jobId ? jobId : "(null)");
    Read(modelNumber, jobId, codeOf, nameOf);
}

void JobInfo::Initialize(const ModelRow& model, const char* jobId, const OptionLookup& codeOf,
                         const ChoiceNameLookup& nameOf)
{
    LOGFMTD("jobinfo Initialize in, model: %d, jobId: %s", model.code, jobId ? jobId : "(null)");
    Read(model.code, model, jobId, codeOf, nameOf);
}

// An unknown model number is driven as the fallback model.
void JobInfo::Read(int model, const char* jobId, const OptionLookup& codeOf,
                   const ChoiceNameLookup& nameOf)
{
    const ModelRow* row = FindModel(model);
    Read(model, row != nullptr ? *row : FallbackModel(), jobId, codeOf, nameOf);
}

void JobInfo::Read(int model, const ModelRow& row, const char* jobId, const OptionLookup& codeOf,
                   const ChoiceNameLookup& nameOf)
{
    auto chosenName = [&nameOf](const char* keyword) {
        return nameOf ? nameOf(keyword) : std::string();
    };
    header = nullptr;
    this->jobId = jobId ? ReadNumber(jobId) : 0;
    LOGFMTD("Job id is:%d", this->jobId);

    ReadSetting(codeOf, kDualSidePrinting, duplex);
    // The spooler's two-sided choice (sides=two-sided-...) turns cards as well.
    const std::string sides = chosenName("Duplex");
    if (duplex == 0 && (sides == "DuplexNoTumble" || sides == "DuplexTumble")) {
        duplex = 1;
        LOGFMTD("Duplex %s, duplex:%d", sides.c_str(), duplex);
    }
    ReadSetting(codeOf, kRotation, rotate);

    modelRow = &row;
    printer = row.code;
    if (row.code != model)
        LOGFMTE("Unknown printer model number %d, driven as a %s", model, row.name);
    LOGFMTD("Printer idx:%d, printer:%d", model, printer);

    ReadResolutions(codeOf, model);

    ReadSetting(codeOf, kRbn, rbnType);
    split = false;
    LOGFMTD("split :%d,", split ? 1 : 0);
    cardType = CARD_TYPE_NORMAL;
    LOGFMTD("cardType :%d", static_cast<int>(cardType));

    ReadSetting(codeOf, kCMS, cms);
    ReadSetting(codeOf, kBidi, bidi);
    ReadSetting(codeOf, kMonoPrint, MonoPrint);
    // Print dialogs ask for black only through the colour mode (print-color-mode=monochrome).
    if (!MonoPrint && chosenName("ColorModel") == "Gray") {
        MonoPrint = true;
        LOGFMTD("ColorModel Gray, MonoPrint:%d", MonoPrint ? 1 : 0);
    }
    ReadSetting(codeOf, kCardType, rwCardType);
    ReadSetting(codeOf, kCardInput, rwCardInput);
    ReadSetting(codeOf, kCardOutput, rwCardOutput);
    ReadSetting(codeOf, kPrintTemp, rwPtrTemp);
    ReadSetting(codeOf, kSpeed, rwSpeed);
    ReadSetting(codeOf, kErasingTemp, rwEraseTemp);
    ReadSetting(codeOf, kHalftone, rwHalftone);
    ReadSetting(codeOf, kErase, rwErasing[FRONT]);
    ReadSetting(codeOf, kEraseBack, rwErasing[BACK]);
    ReadSetting(codeOf, kPrintArea, vu5820PrintArea);
    ReadSetting(codeOf, kPrintAreaB, vu5820PrintAreaB);
    ReadSetting(codeOf, kMarginOfNonErasable, vu5820MarginOfNonErasable[FRONT]);
    ReadSetting(codeOf, kMarginOfNonErasableB, vu5820MarginOfNonErasable[BACK]);
    ReadSetting(codeOf, kMarginOfErasable, vu5820MarginOfErasable[FRONT]);
    ReadSetting(codeOf, kMarginOfErasableB, vu5820MarginOfErasable[BACK]);
    ReadSetting(codeOf, kHorOffsetOfErasable, vu5820HorOffsetOfErasable[FRONT]);
    ReadSetting(codeOf, kHorOffsetOfErasableB, vu5820HorOffsetOfErasable[BACK]);
    ReadSetting(codeOf, kVerOffsetOfErasable, vu5820VerOffsetOfErasable[FRONT]);
    ReadSetting(codeOf, kVerOffsetOfErasableB, vu5820VerOffsetOfErasable[BACK]);

    kValidMaskName[FRONT] = "kValid.bmp";
    kValidMaskName[BACK] = "kValidR.bmp";
}

// Resolutions follow the row the job is driven with: an unknown model gets
// the fallback model's rules too rather than a panel size of zero. The model
// number as read is logged.
void JobInfo::ReadResolutions(const OptionLookup& codeOf, int model)
{
    const ModelRow* row = &Model();
    int colorIdx = model;
    int monoIdx = model;
    PickResolution(row->colourResolutions, "ResolutionColor", codeOf, colorIdx, HWResColor,
                   dpiModeColor);
    PickResolution(row->monoResolutions, "ResolutionMono", codeOf, monoIdx, HWResMono, dpiModeMono);
    LOGFMTD("dpiModeColor :%d, dpiModeMono: %d", static_cast<int>(dpiModeColor),
            static_cast<int>(dpiModeMono));
    LOGFMTD("ResolutionColor idx:%d, HWResColor[0]:%d, HWResColor[1]:%d", colorIdx, HWResColor[0],
            HWResColor[1]);
    LOGFMTD("ResolutionMono idx:%d, HWResMono[0]:%d, HWResMono[1]:%d", monoIdx, HWResMono[0],
            HWResMono[1]);
}

const ModelRow& JobInfo::Model() const { return modelRow != nullptr ? *modelRow : FallbackModel(); }

int JobInfo::Side() const { return (IsEvenPage() && IsDuplex()) ? BACK : FRONT; }

bool JobInfo::IsCardEndPage() const { return IsSimplex() || IsEvenPage(); }

bool JobInfo::NeedRotate() const
{
    return rotate == 3 || (rotate == 1 && Side() == FRONT) || (rotate == 2 && Side() == BACK);
}

int JobInfo::WidthAt(unsigned across) const
{
    return ScaledSize(across, Model().dotsPer, Model().stdWidth);
}

int JobInfo::HeightAt(unsigned along) const
{
    return ScaledSize(along, Model().dotsPer, Model().stdHeight);
}

int JobInfo::StdInputWidth() const
{
    if (header == nullptr)
        return 0;
    bool landscape = header->cupsWidth > header->cupsHeight;
    return WidthAt(header->HWResolution[landscape ? 1 : 0]);
}

int JobInfo::StdInputHeight() const
{
    if (header == nullptr)
        return 0;
    bool landscape = header->cupsWidth > header->cupsHeight;
    return HeightAt(header->HWResolution[landscape ? 0 : 1]);
}

std::string JobInfo::ConfigFolder() const
{
    return modelRow != nullptr ? kelvoDataRoot() + modelRow->dataFolder : "";
}

std::string JobInfo::KValidMaskPath() const { return ConfigFolder() + kValidMaskName[Side()]; }
