#pragma once
// The job's settings, read once from the marked PPD, plus the answers derived
// from them for the page being processed. A plain value type: every renderer,
// printer and ribbon holds its own copy; all copies share the driver's header.

#include <cups/ppd.h>
#include <cups/raster.h>

#include <functional>
#include <string>

#include "Job/JobEnums.h"
#include "Job/ModelTable.h"

enum { FRONT = 0, BACK = 1 };

class JobInfo {
public:
    JobInfo() = default;
    JobInfo(ppd_file_t* ppd, const char* jobId);

    // A job option as a front end answers it: the integer code of the chosen
    // (or default) value, -1 when the job has no such option.
    using OptionLookup = std::function<int(const char* keyword)>;
    // The chosen value's name of one of the spooler's own options ("Duplex",
    // "ColorModel"), "" when there is none.
    using ChoiceNameLookup = std::function<std::string(const char* keyword)>;

    void Initialize(ppd_file_t* ppd, const char* jobId);
    // The same settings from options that are not a PPD's; modelNumber is the
    // printer code a PPD would carry.
    void Initialize(int modelNumber, const char* jobId, const OptionLookup& codeOf,
                    const ChoiceNameLookup& nameOf = nullptr);
    // The same for a model's row, which the job is driven with: the model
    // table's, or one of its shape with other card sizes. The row outlives
    // the job.
    void Initialize(const ModelRow& model, const char* jobId, const OptionLookup& codeOf,
                    const ChoiceNameLookup& nameOf = nullptr);
    static int GetOptionChoiceIndex(const char* option, ppd_file_t* ppd);

    void SetPage(int page) { this->page = page; }
    void SetHeader(cups_page_header2_t* header) { this->header = header; }

    // Stored values.
    int ID() const { return jobId; }
    int Rotate() const { return rotate; }
    int Printer() const { return printer; }
    // The row of the printer; a JobInfo not yet initialised reads as a K210C.
    const ModelRow& Model() const;
    dpi_mode_e DpiModeColor() const { return dpiModeColor; }
    dpi_mode_e DpiModeMono() const { return dpiModeMono; }
    int ResColorX() const { return HWResColor[0]; }
    int ResColorY() const { return HWResColor[1]; }
    int ResMonoX() const { return HWResMono[0]; }
    int ResMonoY() const { return HWResMono[1]; }
    rbn_type_e Ribbon() const { return rbnType; }
    int CurrentPage() const { return page; }
    bool IsNeedSplit() const { return split; }
    card_type_e CardType() const { return cardType; }
    bool UsedCMS() const { return cms; }
    bool Bidirection() const { return bidi; }
    bool IsMonoPrint() const { return MonoPrint; }
    int Halftone() const { return rwHalftone; }
    rw_card_type_e RWCardType() const { return rwCardType; }
    rw_card_input_e RWCardInput() const { return rwCardInput; }
    rw_card_output_e RWCardOutput() const { return rwCardOutput; }
    int RWPrtTemp() const { return rwPtrTemp; }
    int RWSpeed() const { return rwSpeed; }
    int RWEraseTemp() const { return rwEraseTemp; }
    int VU5820PrintArea() const { return vu5820PrintArea; }
    int VU5820PrintAreaB() const { return vu5820PrintAreaB; }

    // Page parity and sides.
    bool IsSimplex() const { return duplex == 0; }
    bool IsDuplex() const { return duplex != 0; }
    bool IsOddPage() const { return page % 2 != 0; }
    bool IsEvenPage() const { return page % 2 == 0; }
    int Side() const;
    bool IsCardEndPage() const;
    bool NeedRotate() const;
    // The job has no setting for the order in which the two sides print.
    bool IsFrontToBack() const { return false; }
    bool IsBackToFront() const { return false; }

    // Per-side settings, for the side of the current page.
    rw_erasing_e RWErasing() const { return rwErasing[Side()]; }
    int VU5820MarginOfNonErasable() const { return vu5820MarginOfNonErasable[Side()]; }
    int VU5820MarginOfErasable() const { return vu5820MarginOfErasable[Side()]; }
    int VU5820HorOffsetOfErasable() const { return vu5820HorOffsetOfErasable[Side()]; }
    int VU5820VerOffsetOfErasable() const { return vu5820VerOffsetOfErasable[Side()]; }

    // Sizes in pixels.
    int StdInputWidth() const;
    int StdInputHeight() const;
    int OutputColorWidth() const { return WidthAt(static_cast<unsigned>(HWResColor[0])); }
    int OutputColorHeight() const { return HeightAt(static_cast<unsigned>(HWResColor[1])); }
    int OutputMonoWidth() const { return WidthAt(static_cast<unsigned>(HWResMono[0])); }
    int OutputMonoHeight() const { return HeightAt(static_cast<unsigned>(HWResMono[1])); }

    // Driver data folder of the printer, with a trailing slash.
    std::string ConfigFolder() const;
    std::string KValidMaskPath() const;

private:
    int WidthAt(unsigned across) const;
    int HeightAt(unsigned along) const;
    void Read(int modelNumber, const char* jobId, const OptionLookup& codeOf,
              const ChoiceNameLookup& nameOf);
    void Read(int modelNumber, const ModelRow& row, const char* jobId, const OptionLookup& codeOf,
              const ChoiceNameLookup& nameOf);
    void ReadResolutions(const OptionLookup& codeOf, int modelNumber);

    cups_page_header2_t* header = nullptr;
    int jobId = 0;
    int duplex = 0;
    int rotate = 0;
    int printer = 0;
    const ModelRow* modelRow = nullptr; // the printer's
    dpi_mode_e dpiModeColor = DPI_600_600;
    dpi_mode_e dpiModeMono = DPI_600_600;
    int HWResColor[2] = {0, 0};
    int HWResMono[2] = {0, 0};
    rbn_type_e rbnType = RBN_YMCK;
    int page = 0;
    bool split = false;
    card_type_e cardType = CARD_TYPE_NORMAL;
    bool cms = false;
    bool bidi = false;
    bool MonoPrint = false;
    int rwHalftone = 0;
    std::string kValidMaskName[2];
    rw_card_type_e rwCardType = RW_CARD_MBLACK;
    rw_card_input_e rwCardInput = RW_INPUT_F;
    rw_card_output_e rwCardOutput = RW_OUTPUT_A;
    int rwPtrTemp = 0;
    int rwSpeed = 0;
    int rwEraseTemp = 0;
    rw_erasing_e rwErasing[2] = {RW_ERASING_BLACK, RW_ERASING_BLACK};
    int vu5820PrintArea = 0;
    int vu5820PrintAreaB = 0;
    int vu5820MarginOfNonErasable[2] = {0, 0};
    int vu5820MarginOfErasable[2] = {0, 0};
    int vu5820HorOffsetOfErasable[2] = {0, 0};
    int vu5820VerOffsetOfErasable[2] = {0, 0};
};

// Root of the per-model data folders: KELVO_DATA_DIR when set, else "/opt/tavorex/".
std::string kelvoDataRoot();
