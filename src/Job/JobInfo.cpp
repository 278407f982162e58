#include "Job/JobInfo.h"

#include <cstdlib>

#include "Log/log4z.h"

namespace {

// Reads one option of the table: a value outside [lo, hi], or a missing
// option (-1), leaves the field as it is. Returns the raw value for the log.
int ReadOption(ppd_file_t* ppd, const char* option, int lo, int hi, int& field)
{
    int idx = JobInfo::GetOptionChoiceIndex(option, ppd);
    if (idx >= lo && idx <= hi)
        field = idx;
    return idx;
}

template <typename Enum>
int ReadOption(ppd_file_t* ppd, const char* option, int lo, int hi, Enum& field)
{
    int value = field;
    int idx = ReadOption(ppd, option, lo, hi, value);
    field = static_cast<Enum>(value);
    return idx;
}

int ReadFlag(ppd_file_t* ppd, const char* option, bool& field)
{
    int value = field ? 1 : 0;
    int idx = ReadOption(ppd, option, 0, 1, value);
    field = value != 0;
    return idx;
}

// The erasable-area offsets are stored as 0..60 and mean -30..30 dots.
int ReadOffset(ppd_file_t* ppd, const char* option, int& field)
{
    int idx = JobInfo::GetOptionChoiceIndex(option, ppd);
    if (idx >= 0 && idx <= 60)
        field = idx - 30;
    return idx;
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
    const char* code = choice->code ? choice->code : "";
    return static_cast<int>(strtol(code, nullptr, 10));
}

void JobInfo::Initialize(ppd_file_t* ppd, const char* jobId)
{
    LOGFMTD("jobinfo Initialize in, ppd: %p, jobId: %s", static_cast<void*>(ppd),
            jobId ? jobId : "(null)");
    header = nullptr;
    this->jobId = jobId ? static_cast<int>(strtol(jobId, nullptr, 10)) : 0;
    LOGFMTD("Job id is:%d", this->jobId);

    duplex = 0;
    int idx = ReadOption(ppd, "DualSidePrinting", 0, 1, duplex);
    LOGFMTD("DualSidePrinting idx:%d, duplex:%d", idx, duplex);
    rotate = 0;
    idx = ReadOption(ppd, "Rotation", 0, 3, rotate);
    LOGFMTD("Rotation idx:%d, rotate:%d", idx, rotate);

    int model = ppd ? ppd->model_number : 0;
    printer = K210C;
    if (IsKnownPrinter(model))
        printer = model;
    else
        LOGFMTE("Unknown printer model number %d, driven as a K210C", model);
    LOGFMTD("Printer idx:%d, printer:%d", model, printer);

    ReadResolutions(ppd, model);

    rbnType = RBN_YMCKO;
    idx = ReadOption(ppd, "Rbn", 0, 23, rbnType);
    LOGFMTD("rbnType idx:%d, rbnType:%d", idx, static_cast<int>(rbnType));
    split = false;
    LOGFMTD("split :%d,", split ? 1 : 0);
    cardType = CARD_TYPE_NORMAL;
    LOGFMTD("cardType :%d", static_cast<int>(cardType));

    cms = true;
    idx = ReadFlag(ppd, "CMS", cms);
    LOGFMTD("CMS idx:%d, cms:%d", idx, cms ? 1 : 0);
    bidi = false;
    idx = ReadFlag(ppd, "Bidi", bidi);
    LOGFMTD("Bidirection idx:%d, bidi:%d", idx, bidi ? 1 : 0);
    MonoPrint = false;
    idx = ReadFlag(ppd, "MonoPrint", MonoPrint);
    LOGFMTD("Monochrome Print idx:%d, MonoPrint:%d", idx, MonoPrint ? 1 : 0);

    rwCardType = RW_CARD_MBLACK;
    idx = ReadOption(ppd, "CardType", 0, 5, rwCardType);
    LOGFMTD("Card Type idx:%d, rwCardType:%d", idx, static_cast<int>(rwCardType));
    rwCardInput = RW_INPUT_F;
    idx = ReadOption(ppd, "CardInput", 0, 2, rwCardInput);
    LOGFMTD("Card Input idx:%d, rwCardInput:%d", idx, static_cast<int>(rwCardInput));
    rwCardOutput = RW_OUTPUT_A;
    idx = ReadOption(ppd, "CardOutput", 0, 1, rwCardOutput);
    LOGFMTD("Card Output idx:%d, rwCardOutput:%d", idx, static_cast<int>(rwCardOutput));
    rwPtrTemp = 10;
    idx = ReadOption(ppd, "PrintTemp", 0, 20, rwPtrTemp);
    LOGFMTD("Printing Temperature idx:%d, rwPtrTemp:%d", idx, rwPtrTemp);
    rwSpeed = 10;
    idx = ReadOption(ppd, "Speed", 0, 20, rwSpeed);
    LOGFMTD("Speed idx:%d, rwSpeed:%d", idx, rwSpeed);
    rwEraseTemp = 10;
    idx = ReadOption(ppd, "ErasingTemp", 0, 20, rwEraseTemp);
    LOGFMTD("Erasing Temperature idx:%d, rwEraseTemp:%d", idx, rwEraseTemp);
    rwHalftone = 0;
    idx = ReadOption(ppd, "Halftone", 0, 2, rwHalftone);
    LOGFMTD("RW halftone idx:%d, rwHalftone:%d", idx, rwHalftone);
    rwErasing[FRONT] = RW_ERASING_BLACK;
    idx = ReadOption(ppd, "Erase", 0, 5, rwErasing[FRONT]);
    LOGFMTD("RW erasing front idx:%d, rwErasing:%d", idx, static_cast<int>(rwErasing[FRONT]));
    rwErasing[BACK] = RW_ERASING_BLACK;
    idx = ReadOption(ppd, "EraseBack", 0, 6, rwErasing[BACK]);
    LOGFMTD("RW erasing back idx:%d, rwErasingR:%d", idx, static_cast<int>(rwErasing[BACK]));
    vu5820PrintArea = 0;
    idx = ReadOption(ppd, "PrintArea", 0, 2, vu5820PrintArea);
    LOGFMTD("VU5820 PrintArea idx:%d, vu5820PrintArea:%d", idx, vu5820PrintArea);
    vu5820PrintAreaB = 0;
    idx = ReadOption(ppd, "PrintAreaB", 0, 2, vu5820PrintAreaB);
    LOGFMTD("VU5820 PrintArea Back idx:%d, vu5820PrintAreaB:%d", idx, vu5820PrintAreaB);

    vu5820MarginOfNonErasable[FRONT] = 2;
    idx = ReadOption(ppd, "MarginOfNonErasable", 0, 30, vu5820MarginOfNonErasable[FRONT]);
    LOGFMTD("MarginOfNonErasable front idx:%d, vu5820MarginOfNonErasable:%d", idx,
            vu5820MarginOfNonErasable[FRONT]);
    vu5820MarginOfNonErasable[BACK] = 2;
    idx = ReadOption(ppd, "MarginOfNonErasableB", 0, 30, vu5820MarginOfNonErasable[BACK]);
    LOGFMTD("MarginOfNonErasable back idx:%d, vu5820MarginOfNonErasable:%d", idx,
            vu5820MarginOfNonErasable[BACK]);
    vu5820MarginOfErasable[FRONT] = 2;
    idx = ReadOption(ppd, "MarginOfErasable", 0, 30, vu5820MarginOfErasable[FRONT]);
    LOGFMTD("MarginOfErasable front idx:%d, vu5820MarginOfErasable:%d", idx,
            vu5820MarginOfErasable[FRONT]);
    vu5820MarginOfErasable[BACK] = 2;
    idx = ReadOption(ppd, "MarginOfErasableB", 0, 30, vu5820MarginOfErasable[BACK]);
    LOGFMTD("MarginOfErasable back idx:%d, vu5820MarginOfErasable:%d", idx,
            vu5820MarginOfErasable[BACK]);
    vu5820HorOffsetOfErasable[FRONT] = 0;
    idx = ReadOffset(ppd, "HorOffsetOfErasable", vu5820HorOffsetOfErasable[FRONT]);
    LOGFMTD("HorOffsetOfErasable front idx:%d, vu5820HorOffsetOfErasable:%d", idx,
            vu5820HorOffsetOfErasable[FRONT]);
    vu5820HorOffsetOfErasable[BACK] = 0;
    idx = ReadOffset(ppd, "HorOffsetOfErasableB", vu5820HorOffsetOfErasable[BACK]);
    LOGFMTD("HorOffsetOfErasable back idx:%d, vu5820HorOffsetOfErasable:%d", idx,
            vu5820HorOffsetOfErasable[BACK]);
    vu5820VerOffsetOfErasable[FRONT] = 0;
    idx = ReadOffset(ppd, "VerOffsetOfErasable", vu5820VerOffsetOfErasable[FRONT]);
    LOGFMTD("VerOffsetOfErasable front idx:%d, vu5820VerOffsetOfErasable:%d", idx,
            vu5820VerOffsetOfErasable[FRONT]);
    vu5820VerOffsetOfErasable[BACK] = 0;
    idx = ReadOffset(ppd, "VerOffsetOfErasableB", vu5820VerOffsetOfErasable[BACK]);
    LOGFMTD("VerOffsetOfErasable back idx:%d, vu5820VerOffsetOfErasable:%d", idx,
            vu5820VerOffsetOfErasable[BACK]);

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

int JobInfo::WidthAt(int across) const
{
    if (printer == K210RW)
        return across / 300 * 648;
    if (printer == Q452)
        return across / 600 * 1324;
    return across / 300 * 656;
}

int JobInfo::HeightAt(int along) const
{
    if (printer == Q452)
        return along / 600 * 2112;
    return along / 300 * 1016;
}

int JobInfo::StdInputWidth() const
{
    if (header == nullptr)
        return 0;
    bool landscape = header->cupsWidth > header->cupsHeight;
    return WidthAt(static_cast<int>(header->HWResolution[landscape ? 1 : 0]));
}

int JobInfo::StdInputHeight() const
{
    if (header == nullptr)
        return 0;
    bool landscape = header->cupsWidth > header->cupsHeight;
    return HeightAt(static_cast<int>(header->HWResolution[landscape ? 0 : 1]));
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
