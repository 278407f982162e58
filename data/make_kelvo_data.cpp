// make_kelvo_data: writes the driver's installation data, the two ICC
// profiles and the nine card masks, into every folder named on the command
// line, and small PNG previews of the masks into the preview folder.
//
//   make_kelvo_data PREVIEW_DIR DATA_DIR...
//
// The masks are drawn on a portrait card of 656 x 1016 dots at 300 dpi, seen
// from the side being printed, with the picture's top row at the top.

#include <FreeImage.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Image/BitmapPtr.h"
#include "Image/LcmsHandles.h"

namespace {

constexpr int kCardWidth = 656;
constexpr int kCardHeight = 1016;
constexpr double kCardWidthMm = 53.98;
constexpr double kCardHeightMm = 85.60;
constexpr int kPreviewScale = 4;
constexpr BYTE kFrameGrey = 128;

struct MluFree {
    void operator()(cmsMLU* mlu) const { cmsMLUfree(mlu); }
};

struct CurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// Library set-up for the life of the tool.
struct FreeImageSession {
    FreeImageSession() { FreeImage_Initialise(FALSE); }
    ~FreeImageSession() { FreeImage_DeInitialise(); }
};

// A rectangle of the portrait card in millimetres from its left and top edges.
struct AreaMm {
    double left;
    double top;
    double right;
    double bottom;
};

constexpr AreaMm kWholeCard {0, 0, kCardWidthMm, kCardHeightMm};

// A portrait card picture being drawn, row 0 at the top, 0 black, 255 white.
class CardPicture {
public:
    explicit CardPicture(unsigned char fill) : dots_(size_t {kCardWidth} * kCardHeight, fill) {}

    void Fill(const AreaMm& area, unsigned char value)
    {
        const int left = ToDots(area.left, kCardWidth, kCardWidthMm);
        const int right = ToDots(area.right, kCardWidth, kCardWidthMm);
        const int top = ToDots(area.top, kCardHeight, kCardHeightMm);
        const int bottom = ToDots(area.bottom, kCardHeight, kCardHeightMm);
        for (int row = top; row < bottom; ++row) {
            for (int column = left; column < right; ++column) {
                dots_[size_t {kCardWidth} * row + column] = value;
            }
        }
    }

    // An 8-bit grey bitmap; the library keeps the bottom row in scanline 0.
    BitmapPtr ToBitmap() const
    {
        BitmapPtr bitmap(FreeImage_Allocate(kCardWidth, kCardHeight, 8));
        if (!bitmap) {
            return bitmap;
        }
        for (int row = 0; row < kCardHeight; ++row) {
            std::copy_n(&dots_[size_t {kCardWidth} * row], kCardWidth,
                        FreeImage_GetScanLine(bitmap.get(), kCardHeight - 1 - row));
        }
        return bitmap;
    }

private:
    static int ToDots(double mm, int dots, double sizeMm)
    {
        const long value = std::lround(mm * dots / sizeMm);
        return static_cast<int>(std::clamp<long>(value, 0, dots));
    }

    std::vector<unsigned char> dots_;
};

// How a mask picture is stored in its file.
enum class Storage {
    Grey8,             // 8 bits, min-is-black
    TwoColour,         // 1 bit, palette black then white
    TwoColourMinWhite, // 1 bit, palette white then black
};

struct MaskFile {
    const char* name;
    Storage storage;
    bool landscape;            // stored turned so that the filter's quarter turn restores it
    std::vector<AreaMm> black; // drawn black on white, in order
    std::vector<AreaMm> white; // then cleared back to white
};

// Stripe bands along the card's long edge, measured from that edge (the right
// edge of the portrait front).
AreaMm BandFromRightEdge(double fromMm, double toMm)
{
    return {kCardWidthMm - toMm, 0, kCardWidthMm - fromMm, kCardHeightMm};
}

const AreaMm kChipWindow {23.5, 8.0, 36.5, 21.0};
const AreaMm kIsoStripe = BandFromRightEdge(4.5, 17.0);
const AreaMm kAfnorStripe = BandFromRightEdge(27.0, 37.5);
const AreaMm kBackStripe {4.5, 0, 17.0, kCardHeightMm};
const AreaMm kPatchWindow {3.0, 45.0, kCardWidthMm - 3.0, kCardHeightMm - 3.0};
const AreaMm kUpperWindow {4.0, 4.0, kCardWidthMm - 4.0, 40.0};
const AreaMm kLowerWindow {4.0, kCardHeightMm - 40.0, kCardWidthMm - 4.0, kCardHeightMm - 4.0};

std::vector<MaskFile> Masks()
{
    return {
        {"kValid.bmp", Storage::Grey8, false, {kWholeCard}, {kChipWindow}},
        {"kValidR.bmp", Storage::Grey8, false, {kWholeCard}, {kBackStripe}},
        {"erasing_black.bmp", Storage::TwoColour, false, {kWholeCard}, {}},
        {"erasing_white.bmp", Storage::TwoColour, false, {}, {}},
        {"erasing_ISO.bmp", Storage::TwoColour, false, {kWholeCard}, {kIsoStripe}},
        {"erasing_AFNOR.bmp", Storage::TwoColour, false, {kWholeCard}, {kAfnorStripe}},
        {"erasing_Magnetic.bmp", Storage::TwoColour, true, {kPatchWindow}, {}},
        {"erasing_custom.bmp", Storage::TwoColour, false, {kUpperWindow}, {}},
        {"erasing_custom_r.bmp", Storage::TwoColourMinWhite, false, {kLowerWindow}, {}},
    };
}

BitmapPtr StoredBitmap(const MaskFile& mask)
{
    CardPicture picture(255);
    for (const AreaMm& area : mask.black) {
        picture.Fill(area, 0);
    }
    for (const AreaMm& area : mask.white) {
        picture.Fill(area, 255);
    }
    BitmapPtr bitmap = picture.ToBitmap();
    if (bitmap && mask.storage != Storage::Grey8) {
        bitmap.reset(FreeImage_Threshold(bitmap.get(), 128));
    }
    if (bitmap && mask.storage == Storage::TwoColourMinWhite) {
        // Same picture, palette order reversed: the bits flip with it.
        FreeImage_Invert(bitmap.get());
        RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
        palette[0] = {255, 255, 255, 0};
        palette[1] = {0, 0, 0, 0};
    }
    if (bitmap && mask.landscape) {
        bitmap.reset(FreeImage_Rotate(bitmap.get(), -90.0, nullptr));
    }
    return bitmap;
}

bool SavePreview(FIBITMAP* bitmap, const std::string& path)
{
    BitmapPtr grey(FreeImage_ConvertTo8Bits(bitmap));
    if (!grey) {
        return false;
    }
    BitmapPtr small(FreeImage_Rescale(grey.get(), FreeImage_GetWidth(grey.get()) / kPreviewScale,
                                      FreeImage_GetHeight(grey.get()) / kPreviewScale, FILTER_BOX));
    if (!small) {
        return false;
    }
    // A grey frame shows the card's edge, white cards on white pages too.
    const unsigned int width = FreeImage_GetWidth(small.get());
    const unsigned int height = FreeImage_GetHeight(small.get());
    for (unsigned int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(small.get(), static_cast<int>(y));
        if (y == 0 || y + 1 == height) {
            std::fill_n(row, width, kFrameGrey);
        }
        row[0] = kFrameGrey;
        row[width - 1] = kFrameGrey;
    }
    return FreeImage_Save(FIF_PNG, small.get(), path.c_str(), PNG_Z_BEST_COMPRESSION);
}

bool SetDescription(cmsHPROFILE profile, const char* text)
{
    std::unique_ptr<cmsMLU, MluFree> mlu(cmsMLUalloc(nullptr, 1));
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text) &&
           cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu.get());
}

ProfilePtr MakeSrgbProfile()
{
    ProfilePtr profile(cmsCreate_sRGBProfile());
    if (profile && !SetDescription(profile.get(), "sRGB (page colours)")) {
        profile.reset();
    }
    return profile;
}

// The installed printer profile: neutral, so that a default job keeps its
// colours until a profile measured on the printer takes its place.
ProfilePtr MakeNeutralPrinterProfile()
{
    ProfilePtr profile(cmsCreate_sRGBProfile());
    if (!profile) {
        return profile;
    }
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    if (!SetDescription(profile.get(), "Kelvo card printer RGB (neutral)")) {
        profile.reset();
    }
    return profile;
}

// The test fixtures' printer profile: a warmer D50 white, a smaller gamut
// than sRGB and a 1.8 gamma, so that converted pages differ visibly from the
// input and a test sees whether the conversion ran.
ProfilePtr MakeShiftingPrinterProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 5000);
    // clang-format off
    const cmsCIExyYTRIPLE primaries = {
        {0.620, 0.330, 1.0},
        {0.310, 0.560, 1.0},
        {0.160, 0.090, 1.0},
    };
    // clang-format on
    std::unique_ptr<cmsToneCurve, CurveFree> gamma(cmsBuildGamma(nullptr, 1.8));
    if (!gamma) {
        return nullptr;
    }
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
    if (!profile) {
        return profile;
    }
    cmsSetDeviceClass(profile.get(), cmsSigOutputClass);
    if (!SetDescription(profile.get(), "Kelvo card printer RGB (test, shifted)")) {
        profile.reset();
    }
    return profile;
}

bool WriteData(const std::string& folder, const std::vector<MaskFile>& masks,
               const std::vector<BitmapPtr>& bitmaps, cmsHPROFILE srgb, cmsHPROFILE printer)
{
    if (!cmsSaveProfileToFile(srgb, (folder + "/sRGB.icc").c_str()) ||
        !cmsSaveProfileToFile(printer, (folder + "/cms.icc").c_str())) {
        std::fprintf(stderr, "make_kelvo_data: cannot write the profiles to %s\n", folder.c_str());
        return false;
    }
    for (size_t i = 0; i < masks.size(); ++i) {
        const std::string path = folder + "/" + masks[i].name;
        if (!FreeImage_Save(FIF_BMP, bitmaps[i].get(), path.c_str(), BMP_DEFAULT)) {
            std::fprintf(stderr, "make_kelvo_data: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: make_kelvo_data PREVIEW_DIR DATA_DIR... [--fixture DATA_DIR...]\n");
        return 2;
    }
    FreeImageSession session;

    const std::vector<MaskFile> masks = Masks();
    std::vector<BitmapPtr> bitmaps;
    for (const MaskFile& mask : masks) {
        bitmaps.push_back(StoredBitmap(mask));
        if (!bitmaps.back()) {
            std::fprintf(stderr, "make_kelvo_data: cannot draw %s\n", mask.name);
            return 1;
        }
        std::string preview = std::string(argv[1]) + "/" + mask.name;
        preview.replace(preview.size() - 3, 3, "png");
        if (!SavePreview(bitmaps.back().get(), preview)) {
            std::fprintf(stderr, "make_kelvo_data: cannot write %s\n", preview.c_str());
            return 1;
        }
    }

    const ProfilePtr srgb = MakeSrgbProfile();
    const ProfilePtr neutral = MakeNeutralPrinterProfile();
    const ProfilePtr shifting = MakeShiftingPrinterProfile();
    if (!srgb || !neutral || !shifting) {
        std::fprintf(stderr, "make_kelvo_data: cannot build the ICC profiles\n");
        return 1;
    }
    // The folders after --fixture are the tests' data: the same masks with the
    // colour-shifting printer profile.
    cmsHPROFILE printer = neutral.get();
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--fixture") {
            printer = shifting.get();
            continue;
        }
        if (!WriteData(argv[i], masks, bitmaps, srgb.get(), printer)) {
            return 1;
        }
    }
    return 0;
}
