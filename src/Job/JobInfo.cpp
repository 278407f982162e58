#include "Job/JobInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "Log/log4z.h"

namespace {

// One option of the PPD: the values it accepts, the default a missing or
// refused value leaves, and the shift from the choice's code to the setting.
struct OptionRule {
    const char* name;
    int lo;
    int hi;
    int def;
    int shift;
    const char* message;   // logs the raw code and the resulting setting
};

constexpr OptionRule kDualSidePrinting {"DualSidePrinting", 0, 1, 0, 0, "DualSidePrinting idx:%d, duplex:%d"};
constexpr OptionRule kRotation {"Rotation", 0, 3, 0, 0, "Rotation idx:%d, rotate:%d"};
constexpr OptionRule kRbn {"Rbn", 0, 23, RBN_YMCKO, 0, "rbnType idx:%d, rbnType:%d"};
constexpr OptionRule kCMS {"CMS", 0, 1, 1, 0, "CMS idx:%d, cms:%d"};
constexpr OptionRule kBidi {"Bidi", 0, 1, 0, 0, "Bidirection idx:%d, bidi:%d"};
constexpr OptionRule kMonoPrint {"MonoPrint", 0, 1, 0, 0, "Monochrome Print idx:%d, MonoPrint:%d"};
constexpr OptionRule kCardType {"CardType", 0, 5, 0, 0, "Card Type idx:%d, rwCardType:%d"};
constexpr OptionRule kCardInput {"CardInput", 0, 2, 0, 0, "Card Input idx:%d, rwCardInput:%d"};
constexpr OptionRule kCardOutput {"CardOutput", 0, 1, 0, 0, "Card Output idx:%d, rwCardOutput:%d"};
constexpr OptionRule kPrintTemp {"PrintTemp", 0, 20, 10, 0, "Printing Temperature idx:%d, rwPtrTemp:%d"};
constexpr OptionRule kSpeed {"Speed", 0, 20, 10, 0, "Speed idx:%d, rwSpeed:%d"};
constexpr OptionRule kErasingTemp {"ErasingTemp", 0, 20, 10, 0, "Erasing Temperature idx:%d, rwEraseTemp:%d"};
constexpr OptionRule kHalftone {"Halftone", 0, 2, 0, 0, "RW halftone idx:%d, rwHalftone:%d"};
constexpr OptionRule kErase {"Erase", 0, 5, 0, 0, "RW erasing front idx:%d, rwErasing:%d"};
constexpr OptionRule kEraseBack {"EraseBack", 0, 6, 0, 0, "RW erasing back idx:%d, rwErasingR:%d"};
constexpr OptionRule kPrintArea {"PrintArea", 0, 2, 0, 0, "VU5820 PrintArea idx:%d, vu5820PrintArea:%d"};
constexpr OptionRule kPrintAreaB {"PrintAreaB", 0, 2, 0, 0, "VU5820 PrintArea Back idx:%d, vu5820PrintAreaB:%d"};
constexpr OptionRule kMarginOfNonErasable {"MarginOfNonErasable", 0, 30, 2, 0,
    "MarginOfNonErasable front idx:%d, vu5820MarginOfNonErasable:%d"};
constexpr OptionRule kMarginOfNonErasableB {"MarginOfNonErasableB", 0, 30, 2, 0,
    "MarginOfNonErasable back idx:%d, vu5820MarginOfNonErasable:%d"};
constexpr OptionRule kMarginOfErasable {"MarginOfErasable", 0, 30, 2, 0,
    "MarginOfErasable front idx:%d, vu5820MarginOfErasable:%d"};
constexpr OptionRule kMarginOfErasableB {"MarginOfErasableB", 0, 30, 2, 0,
    "MarginOfErasable back idx:%d, vu5820MarginOfErasable:%d"};
// The erasable-area offsets are chosen as 0..60 and mean -30..30 dots.
constexpr OptionRule kHorOffsetOfErasable {"HorOffsetOfErasable", 0, 60, 30, -30,
    "HorOffsetOfErasable front idx:%d, vu5820HorOffsetOfErasable:%d"};
constexpr OptionRule kHorOffsetOfErasableB {"HorOffsetOfErasableB", 0, 60, 30, -30,
    "HorOffsetOfErasable back idx:%d, vu5820HorOffsetOfErasable:%d"};
constexpr OptionRule kVerOffsetOfErasable {"VerOffsetOfErasable", 0, 60, 30, -30,
    "VerOffsetOfErasable front idx:%d, vu5820VerOffsetOfErasable:%d"};
constexpr OptionRule kVerOffsetOfErasableB {"VerOffsetOfErasableB", 0, 60, 30, -30,
    "VerOffsetOfErasable back idx:%d, vu5820VerOffsetOfErasable:%d"};

// Reads one option into its setting and logs both.
template <typename Field>
void ReadSetting(ppd_file_t* ppd, const OptionRule& rule, Field& field)
{
    int idx = JobInfo::GetOptionChoiceIndex(rule.name, ppd);
    int value = (idx >= rule.lo && idx <= rule.hi) ? idx : rule.def;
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

// Sizes in pixels from a resolution of the page header, which may hold any
// 32-bit value: computed in 64 bits and kept within int.
int ScaledSize(unsigned resolution, int dpi, int dots)
{
    const int64_t size = int64_t {resolution} / dpi * dots;
    return static_cast<int>(std::min<int64_t>(size, INT_MAX));
}

bool IsKnownPrinter(int model)
{
    return model == K210C || model == K210RW || model == Q452 || model == VU5820;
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

JobInfo::JobInfo(ppd_file_t* ppd, const char* jobId)
{
    Initialize(ppd, jobId);
}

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
    return ReadNumber(choice->code ? choice->code : "");
}

void JobInfo::Initialize(ppd_file_t* ppd, const char* jobId)
{
    LOGFMTD("jobinfo Initialize in, ppd: %p, jobId: %s", static_cast<void*>(ppd),
            jobId ? jobId : "(null)");
    header = nullptr;
    this->jobId = jobId ? ReadNumber(jobId) : 0;
    LOGFMTD("Job id is:%d", this->jobId);

    ReadSetting(ppd, kDualSidePrinting, duplex);
    // The spooler's two-sided choice (sides=two-sided-...) turns cards as well.
    const std::string sides = MarkedChoiceName(ppd, "Duplex");
    if (duplex == 0 && (sides == "DuplexNoTumble" || sides == "DuplexTumble")) {
        duplex = 1;
        LOGFMTD("Duplex %s, duplex:%d", sides.c_str(), duplex);
    }
    ReadSetting(ppd, kRotation, rotate);

    int model = ppd ? ppd->model_number : 0;
    printer = K210C;
    if (IsKnownPrinter(model))
        printer = model;
    else
        LOGFMTE("Unknown printer model number %d, driven as a K210C", model);
    LOGFMTD("Printer idx:%d, printer:%d", model, printer);

    ReadResolutions(ppd, model);

    ReadSetting(ppd, kRbn, rbnType);
    split = false;
    LOGFMTD("split :%d,", split ? 1 : 0);
    cardType = CARD_TYPE_NORMAL;
    LOGFMTD("cardType :%d", static_cast<int>(cardType));

    ReadSetting(ppd, kCMS, cms);
    ReadSetting(ppd, kBidi, bidi);
    ReadSetting(ppd, kMonoPrint, MonoPrint);
    // Print dialogs ask for black only through the colour mode (print-color-mode=monochrome).
    if (!MonoPrint && MarkedChoiceName(ppd, "ColorModel") == "Gray") {
        MonoPrint = true;
        LOGFMTD("ColorModel Gray, MonoPrint:%d", MonoPrint ? 1 : 0);
    }
    ReadSetting(ppd, kCardType, rwCardType);
    ReadSetting(ppd, kCardInput, rwCardInput);
    ReadSetting(ppd, kCardOutput, rwCardOutput);
    ReadSetting(ppd, kPrintTemp, rwPtrTemp);
    ReadSetting(ppd, kSpeed, rwSpeed);
    ReadSetting(ppd, kErasingTemp, rwEraseTemp);
    ReadSetting(ppd, kHalftone, rwHalftone);
    ReadSetting(ppd, kErase, rwErasing[FRONT]);
    ReadSetting(ppd, kEraseBack, rwErasing[BACK]);
    ReadSetting(ppd, kPrintArea, vu5820PrintArea);
    ReadSetting(ppd, kPrintAreaB, vu5820PrintAreaB);
    ReadSetting(ppd, kMarginOfNonErasable, vu5820MarginOfNonErasable[FRONT]);
    ReadSetting(ppd, kMarginOfNonErasableB, vu5820MarginOfNonErasable[BACK]);
    ReadSetting(ppd, kMarginOfErasable, vu5820MarginOfErasable[FRONT]);
    ReadSetting(ppd, kMarginOfErasableB, vu5820MarginOfErasable[BACK]);
    ReadSetting(ppd, kHorOffsetOfErasable, vu5820HorOffsetOfErasable[FRONT]);
    ReadSetting(ppd, kHorOffsetOfErasableB, vu5820HorOffsetOfErasable[BACK]);
    ReadSetting(ppd, kVerOffsetOfErasable, vu5820VerOffsetOfErasable[FRONT]);
    ReadSetting(ppd, kVerOffsetOfErasableB, vu5820VerOffsetOfErasable[BACK]);

    kValidMaskName[FRONT] = "kValid.bmp";
    kValidMaskName[BACK] = "kValidR.bmp";
}

// Resolutions follow the PPD's model number. An unknown model is driven as a
// K210C, so it gets the K210C rules too rather than a panel size of zero.
void JobInfo::ReadResolutions(ppd_file_t* ppd, int model)
{
    int colorIdx = model;
    int monoIdx = model;
    if (model == Q452) {
        dpiModeColor = DPI_600_600;
        dpiModeMono = DPI_600_600;
        HWResColor[0] = HWResColor[1] = 600;
        HWResMono[0] = HWResMono[1] = 600;
    } else if (model != K210RW) {
        HWResColor[0] = HWResColor[1] = 300;
        colorIdx = GetOptionChoiceIndex("ResolutionColor", ppd);
        if (colorIdx == 1 || colorIdx == 2)
            HWResColor[1] = colorIdx * 300;
        HWResMono[0] = HWResMono[1] = 300;
        monoIdx = GetOptionChoiceIndex("ResolutionMono", ppd);
        if (monoIdx >= 1 && monoIdx <= 4)
            HWResMono[1] = monoIdx * 300;
        dpiModeColor = (HWResColor[1] == 600) ? DPI_300_600 : DPI_300_300;
        dpiModeMono = DPI_300_300;
        if (HWResMono[1] == 600)
            dpiModeMono = DPI_300_600;
        else if (HWResMono[1] == 1200)
            dpiModeMono = DPI_300_1200;
    }
    LOGFMTD("dpiModeColor :%d, dpiModeMono: %d", static_cast<int>(dpiModeColor),
            static_cast<int>(dpiModeMono));
    LOGFMTD("ResolutionColor idx:%d, HWResColor[0]:%d, HWResColor[1]:%d", colorIdx,
            HWResColor[0], HWResColor[1]);
    LOGFMTD("ResolutionMono idx:%d, HWResMono[0]:%d, HWResMono[1]:%d", monoIdx,
            HWResMono[0], HWResMono[1]);
}

int JobInfo::Side() const
{
    return (IsEvenPage() && IsDuplex()) ? BACK : FRONT;
}

bool JobInfo::IsCardEndPage() const
{
    return IsSimplex() || IsEvenPage();
}

bool JobInfo::NeedRotate() const
{
    return rotate == 3 || (rotate == 1 && Side() == FRONT) || (rotate == 2 && Side() == BACK);
}

int JobInfo::WidthAt(unsigned across) const
{
    if (printer == K210RW)
        return ScaledSize(across, 300, 648);
    if (printer == Q452)
        return ScaledSize(across, 600, 1324);
    return ScaledSize(across, 300, 656);
}

int JobInfo::HeightAt(unsigned along) const
{
    if (printer == Q452)
        return ScaledSize(along, 600, 2112);
    return ScaledSize(along, 300, 1016);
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
    switch (printer) {
    case K210C:
        return kelvoDataRoot() + "k210c_driver/bin/";
    case K210RW:
        return kelvoDataRoot() + "k210rw_driver/bin/";
    case Q452:
        return kelvoDataRoot() + "q452_driver/bin/";
    case VU5820:
        return kelvoDataRoot() + "card5820_driver/bin/";
    default:
        return "";
    }
}

std::string JobInfo::KValidMaskPath() const
{
    return ConfigFolder() + kValidMaskName[Side()];
}
