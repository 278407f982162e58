// The installation data the build draws: every model folder holds the two
// profiles and the nine masks, the masks load and normalise as the ribbons
// use them, and the printer profile really changes colours.
#include "ImageTestUtil.h"

#include <lcms2.h>

#include <cmath>

using namespace image_test;

namespace {

// Folder names below the data directory. The neutral profile test at the end repeats these names
// in its own list, so a new model has to be added in both places.
const char* const kModels[] = {"k210c_driver", "k210rw_driver", "q452_driver", "card5820_driver"};
// clang-format off
const char* const kFiles[] = {"sRGB.icc",          "cms.icc",          "kValid.bmp",
                              "kValidR.bmp",       "erasing_black.bmp", "erasing_white.bmp",
                              "erasing_ISO.bmp",   "erasing_AFNOR.bmp", "erasing_Magnetic.bmp",
                              "erasing_custom.bmp", "erasing_custom_r.bmp"};
// clang-format on

std::string DataPath(const char* model, const char* file)
{
    // For example, q452_driver and cms.icc give kelvo-data/q452_driver/bin/cms.icc below the build
    // directory.
    return std::string(KELVO_BUILD_DIR) + "/kelvo-data/" + model + "/bin/" + file;
}

// The mask tests use this short form, so they read the masks of one model only. For the other
// models, the masks are merely checked for existence.
std::string DataPath(const char* file) { return DataPath("k210c_driver", file); }

TEST(InstallationData, EveryModelFolderHoldsEveryFile)
{
    for (const char* model : kModels) {
        for (const char* file : kFiles) {
            // A non-fatal check, so one run lists each missing file among the 4 * 11 = 44
            // combinations.
            EXPECT_TRUE(std::filesystem::is_regular_file(DataPath(model, file)))
                << model << "/" << file;
        }
    }
}

// Describes the file as stored, before any turning: erasing_Magnetic.bmp is 1016 wide and 656
// high, unlike the portrait masks.
struct MaskCase {
    const char* file;
    unsigned int width, height, bpp;
    // For the 1-bit masks this tells which bit value is black. erasing_custom_r.bmp is the one
    // with the reversed palette, so its bits must not be read like the others'.
    FREE_IMAGE_COLOR_TYPE colorType;
};

class InstalledMask : public testing::TestWithParam<MaskCase> {};

TEST_P(InstalledMask, LoadsWithItsSizeDepthAndPalette)
{
    const MaskCase c = GetParam();
    xImage mask;
    // Without a loaded picture the checks below would only compare against the zeros of an empty
    // image.
    ASSERT_TRUE(mask.Load(DataPath(c.file).c_str(), FIF_BMP, 0));
    EXPECT_EQ(mask.GetWidth(), c.width);
    EXPECT_EQ(mask.GetHeight(), c.height);
    EXPECT_EQ(mask.GetBpp(), c.bpp);
    EXPECT_EQ(mask.GetColorType(), c.colorType);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, InstalledMask,
    testing::Values(MaskCase{"kValid.bmp", 656, 1016, 8, FIC_MINISBLACK},
                    MaskCase{"kValidR.bmp", 656, 1016, 8, FIC_MINISBLACK},
                    MaskCase{"erasing_black.bmp", 656, 1016, 1, FIC_MINISBLACK},
                    MaskCase{"erasing_white.bmp", 656, 1016, 1, FIC_MINISBLACK},
                    MaskCase{"erasing_ISO.bmp", 656, 1016, 1, FIC_MINISBLACK},
                    MaskCase{"erasing_AFNOR.bmp", 656, 1016, 1, FIC_MINISBLACK},
                    MaskCase{"erasing_Magnetic.bmp", 1016, 656, 1, FIC_MINISBLACK},
                    MaskCase{"erasing_custom.bmp", 656, 1016, 1, FIC_MINISBLACK},
                    MaskCase{"erasing_custom_r.bmp", 656, 1016, 1, FIC_MINISWHITE}),
    [](const testing::TestParamInfo<MaskCase>& info) {
        // Cuts at the dot, which is not allowed in a test name: erasing_ISO.bmp becomes
        // erasing_ISO.
        const std::string file = info.param.file;
        return file.substr(0, file.find('.'));
    });
// clang-format on

// A mask as the rewritable ribbons read it: portrait, scanline 0 at the top,
// one byte a pixel.
xImage PortraitTopDown(const char* file)
{
    xImage mask;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void. After a failure the function carries on and returns what it has.
    EXPECT_TRUE(mask.Load(DataPath(file).c_str(), FIF_BMP, 0));
    // Only a landscape mask is turned, so the 1016 x 656 one becomes 656 x 1016 and one set of
    // portrait coordinates fits them all.
    if (mask.GetWidth() > mask.GetHeight()) {
        EXPECT_TRUE(mask.Rotate(90.0));
    }
    // Must follow the turn. Flipping first would leave the result rotated by 180 degrees, and the
    // patch expected in rows 560 to 980 of erasing_Magnetic.bmp would land in rows 36 to 456.
    EXPECT_TRUE(mask.FlipVertical());
    // BlackShare looks up one byte for each pixel, which a 1-bit mask does not have before this
    // step.
    EXPECT_TRUE(mask.ToGray());
    return mask;
}

// Share of black pixels in a rectangle of the portrait card, in pixels.
double BlackShare(const xImage& mask, int left, int top, int right, int bottom)
{
    // Black is looked up through the colour type, so the result follows the look of the mask and
    // not its raw values.
    const unsigned char blackValue = mask.GetColorType() == FIC_MINISBLACK ? 0 : 255;
    int black = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // The comparison adds 1 or 0. Just the exact black value counts; an intermediate grey
            // is treated as not black.
            black += At(mask, x, y) == blackValue;
        }
    }
    // Right and bottom are exclusive, so 0, 0, 656, 1016 covers 656 * 1016 = 666496 pixels. The
    // rectangle must not be empty, or the divisor is zero. The cast keeps the division from
    // truncating to 0 or 1.
    return static_cast<double>(black) / ((right - left) * (bottom - top));
}

TEST(InstallationData, MasksHaveTheirDesignedAreas)
{
    struct Area {
        const char* file;
        int left, top, right, bottom;
        // Expected share from 0.0 to 1.0. The first kValid.bmp entry works out as 1 - 169 /
        // 4620.69, about 0.963, so roughly 3.7 percent of that mask is not black.
        double black;
    };
    // clang-format off
    const Area areas[] = {
        {"kValid.bmp", 0, 0, 656, 1016, 1.0 - (13.0 * 13.0) / (53.98 * 85.6)},
        {"kValid.bmp", 300, 100, 440, 240, 0.0},  // contact chip near the top
        {"kValidR.bmp", 60, 0, 200, 1016, 0.0},   // stripe band on the left
        {"kValidR.bmp", 260, 0, 656, 1016, 1.0},
        {"erasing_black.bmp", 0, 0, 656, 1016, 1.0},
        {"erasing_white.bmp", 0, 0, 656, 1016, 0.0},
        {"erasing_ISO.bmp", 460, 0, 600, 1016, 0.0},
        {"erasing_ISO.bmp", 0, 0, 440, 1016, 1.0},
        {"erasing_AFNOR.bmp", 200, 0, 320, 1016, 0.0},
        {"erasing_AFNOR.bmp", 400, 0, 656, 1016, 1.0},
        {"erasing_Magnetic.bmp", 40, 560, 610, 980, 1.0},  // lower patch after the turn
        {"erasing_Magnetic.bmp", 0, 0, 656, 530, 0.0},
        {"erasing_custom.bmp", 50, 50, 600, 470, 1.0},
        {"erasing_custom.bmp", 0, 500, 656, 1016, 0.0},
        {"erasing_custom_r.bmp", 50, 550, 600, 960, 1.0},
        {"erasing_custom_r.bmp", 0, 0, 656, 520, 0.0},
    };
    // clang-format on
    for (const Area& a : areas) {
        const xImage mask = PortraitTopDown(a.file);
        // Guards the pixel lookups: the rectangles reach up to x = 656, so a narrower mask would
        // be read beyond its rows.
        ASSERT_EQ(mask.GetWidth(), 656u) << a.file;
        // The tolerance is a share of the rectangle: for the 140 x 140 chip area 0.01 allows 196
        // stray pixels.
        EXPECT_NEAR(BlackShare(mask, a.left, a.top, a.right, a.bottom), a.black, 0.01)
            << a.file << " " << a.left << "," << a.top;
    }
}

// Converts a single pixel. The caller keeps ownership of both profiles and closes them; the
// transform lives only for this call.
std::array<unsigned char, 3> Convert(cmsHPROFILE in, cmsHPROFILE out,
                                     std::array<unsigned char, 3> bgr)
{
    cmsHTRANSFORM transform =
        cmsCreateTransform(in, TYPE_BGR_8, out, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    EXPECT_NE(transform, nullptr);
    std::array<unsigned char, 3> result {};
    // The last argument counts pixels, not bytes: 1 stands for the three bytes in blue, green, red
    // order.
    cmsDoTransform(transform, bgr.data(), result.data(), 1);
    cmsDeleteTransform(transform);
    return result;
}

// The tests' printer profile shifts colours, so that a test sees the conversion.
TEST(InstallationData, PrinterProfileDiffersMeasurablyFromSrgb)
{
    // Reads from kelvo-test-data and not through DataPath, because the installed profile is
    // neutral and would fail the distance check below.
    const std::string fixture = std::string(KELVO_BUILD_DIR) + "/kelvo-test-data/k210c_driver/bin/";
    cmsHPROFILE srgb = cmsOpenProfileFromFile((fixture + "sRGB.icc").c_str(), "r");
    cmsHPROFILE printer = cmsOpenProfileFromFile((fixture + "cms.icc").c_str(), "r");
    ASSERT_NE(srgb, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(cmsGetColorSpace(printer), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(printer), cmsSigOutputClass);

    for (const auto& bgr : {std::array<unsigned char, 3> {128, 128, 128},
                            std::array<unsigned char, 3> {40, 90, 200}}) {
        // The control: sRGB to itself may differ by no more than 1 in a channel, so a larger shift
        // in the other conversion comes from the printer profile and not from rounding.
        const auto same = Convert(srgb, srgb, bgr);
        const auto moved = Convert(srgb, printer, bgr);
        int distance = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(same[i], bgr[i], 1);
            // The bytes are promoted to int before subtracting, so a drop in a channel counts as
            // much as a rise. The three channels are summed: shifts of 6, 5 and 5 give 16 and just
            // pass.
            distance += std::abs(moved[i] - bgr[i]);
        }
        // The unary plus turns the bytes into int, so the message shows numbers instead of
        // characters.
        EXPECT_GT(distance, 15) << +bgr[0] << " " << +bgr[1] << " " << +bgr[2];
    }
    cmsCloseProfile(srgb);
    cmsCloseProfile(printer);
}

// The installed printer profile is neutral: a default job keeps its colours.
TEST(InstallationData, InstalledPrinterProfileKeepsColours)
{
    for (const char* model : {"k210c_driver", "k210rw_driver", "q452_driver", "card5820_driver"}) {
        cmsHPROFILE srgb = cmsOpenProfileFromFile(DataPath(model, "sRGB.icc").c_str(), "r");
        cmsHPROFILE printer = cmsOpenProfileFromFile(DataPath(model, "cms.icc").c_str(), "r");
        ASSERT_NE(srgb, nullptr);
        ASSERT_NE(printer, nullptr);
        // Neutral does not mean that an sRGB profile may stand in: the file must still be an
        // output profile.
        EXPECT_EQ(cmsGetDeviceClass(printer), cmsSigOutputClass);
        // Besides the two colours of the previous test, this covers both ends of the range, where
        // clipping would show, and a pure primary. In this byte order {255, 0, 0} is blue.
        for (const auto& bgr :
             {std::array<unsigned char, 3> {128, 128, 128}, std::array<unsigned char, 3> {0, 0, 0},
              std::array<unsigned char, 3> {255, 255, 255},
              std::array<unsigned char, 3> {40, 90, 200},
              std::array<unsigned char, 3> {255, 0, 0}}) {
            const auto kept = Convert(srgb, printer, bgr);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(kept[i], bgr[i], 1)
                    << model << " " << +bgr[0] << " " << +bgr[1] << " " << +bgr[2];
        }
        cmsCloseProfile(srgb);
        cmsCloseProfile(printer);
    }
}

} // namespace
