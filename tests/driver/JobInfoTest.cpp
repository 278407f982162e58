// Job settings read from real PPDs: defaults, ranges, resolutions per model,
// sides and rotation per page, sizes and data folder paths.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "Job/JobInfo.h"
#include "support/JobFixture.h"

using namespace kelvo::test;

namespace {

// A minimal PPD with the given model number and extra option blocks.
std::string writePpd(const TempDir& dir, int model, const std::string& options)
{
    // The counter gives each call its own file name (test1.ppd, test2.ppd and so on), so a test
    // that writes two PPDs into one directory, as the page test does with its one-sided pair, does
    // not overwrite the first.
    static int count = 0;
    std::string path = dir.file("test" + std::to_string(++count) + ".ppd");
    // The stream is closed by its destructor on return, so the file is complete by the time the
    // caller opens the path.
    std::ofstream out(path);
    // CUPS takes a PPD's model number from cupsModelNumber, so this header alone decides which
    // printer the job sees; the option blocks follow it as they are.
    out << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n"
           "*ModelName: \"Test\"\n*ShortNickName: \"Test\"\n*NickName: \"Test\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*cupsModelNumber: "
        << model << "\n"
        << options;
    return path;
}

// One option whose only (default) choice has the given code text.
std::string option(const std::string& name, const std::string& code)
{
    // option("Rbn", "13") gives an OpenUI block for Rbn with DefaultRbn set to c and c carrying
    // the code "13". Being the default, c is marked without any job option, and its code text is
    // what JobInfo has to parse.
    return "*OpenUI *" + name + "/" + name + ": PickOne\n*Default" + name + ": c\n*" + name +
           " c/c: \"" + code + "\"\n*CloseUI: *" + name + "\n";
}

// The PPD handle is local and ends with this function, so the returned job must already hold its
// settings. The header stays null in tests that read no input size.
JobInfo jobFrom(const std::string& ppdPath, int page = 1, cups_page_header2_t* header = nullptr)
{
    PpdPtr ppd = openMarkedPpd(ppdPath);
    JobInfo job(ppd.get(), "42");
    job.SetPage(page);
    job.SetHeader(header);
    return job;
}

cups_page_header2_t header(unsigned width, unsigned height, unsigned resX, unsigned resY)
{
    // Zeroing the struct first gives every field not set below a known value instead of stack
    // contents.
    cups_page_header2_t h {};
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.HWResolution[0] = resX;
    h.HWResolution[1] = resY;
    return h;
}

class JobInfoTest : public ::testing::Test {
protected:
    // The variable replaces the start of the data folder paths, so a value inherited from the
    // shell would change the paths expected below.
    void SetUp() override { unsetenv("KELVO_DATA_DIR"); }
    TempDir dir;
};

} // namespace

TEST_F(JobInfoTest, PpdWithoutOptionsGivesTheDefaults)
{
    // With no option block in the PPD, each value checked here is the fallback in JobInfo itself,
    // not a choice made by a PPD.
    JobInfo job = jobFrom(writePpd(dir, 210, ""));
    EXPECT_EQ(job.ID(), 42);
    EXPECT_EQ(job.Printer(), 210);
    EXPECT_TRUE(job.IsSimplex());
    EXPECT_EQ(job.Rotate(), 0);
    EXPECT_EQ(job.Ribbon(), RBN_YMCKO);
    EXPECT_TRUE(job.UsedCMS());
    EXPECT_FALSE(job.Bidirection());
    EXPECT_FALSE(job.IsMonoPrint());
    EXPECT_FALSE(job.IsNeedSplit());
    EXPECT_EQ(job.CardType(), 0);
    // 10 is the unshifted middle of this scale: Plus3 in the last test of this file reads back as
    // 13.
    EXPECT_EQ(job.RWPrtTemp(), 10);
    EXPECT_EQ(job.RWSpeed(), 10);
    EXPECT_EQ(job.RWEraseTemp(), 10);
    EXPECT_EQ(job.Halftone(), 0);
    EXPECT_EQ(job.RWCardType(), RW_CARD_MBLACK);
    EXPECT_EQ(job.RWCardInput(), RW_INPUT_F);
    EXPECT_EQ(job.RWCardOutput(), RW_OUTPUT_A);
    EXPECT_EQ(job.RWErasing(), RW_ERASING_BLACK);
    EXPECT_EQ(job.VU5820PrintArea(), 0);
    EXPECT_EQ(job.VU5820PrintAreaB(), 0);
    EXPECT_EQ(job.VU5820MarginOfNonErasable(), 2);
    EXPECT_EQ(job.VU5820MarginOfErasable(), 2);
    // Offsets are answered after 30 has been taken from the code, so 0 means no shift and not the
    // lowest code.
    EXPECT_EQ(job.VU5820HorOffsetOfErasable(), 0);
    EXPECT_EQ(job.VU5820VerOffsetOfErasable(), 0);
    EXPECT_EQ(job.ResColorX(), 300);
    EXPECT_EQ(job.ResColorY(), 300);
    EXPECT_EQ(job.ResMonoX(), 300);
    EXPECT_EQ(job.ResMonoY(), 300);
    EXPECT_EQ(job.DpiModeColor(), DPI_300_300);
    EXPECT_EQ(job.DpiModeMono(), DPI_300_300);
}

struct OptionCase {
    const char* option;
    // Kept as text so that cases can hold codes that are no number at all or too long for an int.
    const char* code;
    // The getters return enums, bools and ints; small functions converting to int let one table
    // cover them all.
    int (*read)(const JobInfo&);
    int expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from JobInfoTest.
class OptionValueTest : public JobInfoTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionValueTest, ValueInRangeIsTakenOtherwiseTheDefaultStays)
{
    const OptionCase& c = GetParam();
    JobInfo job = jobFrom(writePpd(dir, 210, option(c.option, c.code)));
    EXPECT_EQ(c.read(job), c.expected) << c.option << "=" << c.code;
}

// A refused code gives 4, the RBN_YMCKO default. 4294967306 is 2^32 + 10 and -4294967286 is -2^32
// + 10, so cutting either to 32 bits would leave 10 and let a bad code pass as a ribbon.
int rbn(const JobInfo& j) { return j.Ribbon(); }
// Codes run from 0 to 60 and the getter takes off 30: 0 gives -30, 30 gives 0, 60 gives 30. 61 is
// out of range and falls back to an offset of 0, not to 31.
int hor(const JobInfo& j) { return j.VU5820HorOffsetOfErasable(); }
int ver(const JobInfo& j) { return j.VU5820VerOffsetOfErasable(); }
int temp(const JobInfo& j) { return j.RWPrtTemp(); }
int rot(const JobInfo& j) { return j.Rotate(); }
// The bool becomes 0 or 1. Code 2 is refused rather than read as true; the 1 it gives is the
// default.
int cms(const JobInfo& j) { return j.UsedCMS(); }
int margin(const JobInfo& j) { return j.VU5820MarginOfErasable(); }
int erase(const JobInfo& j) { return j.RWErasing(); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ranges, OptionValueTest,
    ::testing::Values(
        OptionCase {"Rbn", "24", rbn, 4}, OptionCase {"Rbn", "0", rbn, 0},
        OptionCase {"Rbn", "13", rbn, 13}, OptionCase {"Rbn", "-1", rbn, 4},
        // Codes beyond 32 bits do not wrap into range.
        OptionCase {"Rbn", "4294967306", rbn, 4}, OptionCase {"Rbn", "-4294967286", rbn, 4},
        OptionCase {"Rotation", "99999999999999999999", rot, 0},
        OptionCase {"HorOffsetOfErasable", "0", hor, -30},
        OptionCase {"HorOffsetOfErasable", "30", hor, 0},
        OptionCase {"HorOffsetOfErasable", "60", hor, 30},
        OptionCase {"HorOffsetOfErasable", "61", hor, 0},
        OptionCase {"VerOffsetOfErasable", "45", ver, 15},
        OptionCase {"PrintTemp", "20", temp, 20}, OptionCase {"PrintTemp", "21", temp, 10},
        // A code that is no whole decimal number keeps the default.
        OptionCase {"PrintTemp", "x", temp, 10}, OptionCase {"PrintTemp", "4abc", temp, 10},
        OptionCase {"Rbn", "0x0A", rbn, 4}, OptionCase {"Rbn", " 13 ", rbn, 13},
        OptionCase {"Rotation", "3", rot, 3}, OptionCase {"Rotation", "4", rot, 0},
        OptionCase {"CMS", "0", cms, 0}, OptionCase {"CMS", "2", cms, 1},
        OptionCase {"MarginOfErasable", "30", margin, 30},
        OptionCase {"MarginOfErasable", "31", margin, 2},
        OptionCase {"Erase", "6", erase, 0}));     // 6 is for the back only
// clang-format on

TEST_F(JobInfoTest, EraseSetting6IsTakenForTheBack)
{
    // Page 2 is a back only in a two-sided job, so DualSidePrinting has to be on for EraseBack to
    // matter.
    JobInfo job =
        jobFrom(writePpd(dir, 210, option("EraseBack", "6") + option("DualSidePrinting", "1")), 2);
    EXPECT_EQ(job.RWErasing(), RW_ERASING_CUSTOM_R);
}

struct ResolutionCase {
    int model;
    std::string options;
    // Only the Y resolution is listed, as the X resolution does not change with these options on a
    // 300 dpi model. Heights follow it: 1016 rows at 300 become 1016 * 900 / 300 = 3048 at 900,
    // while the width stays 656.
    int colorY, monoY;
    // The mode is not simply the resolution under another name: 300x900 mono still reports
    // DPI_300_300 although ResMonoY is 900 and the height 3048.
    dpi_mode_e colorMode, monoMode;
    int colorW, colorH, monoW, monoH;
};

class ResolutionTest : public JobInfoTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionTest, PanelResolutionAndSizeFollowTheModel)
{
    const ResolutionCase& c = GetParam();
    // No header is set, so the output sizes checked below come from the model and its options
    // alone.
    JobInfo job = jobFrom(writePpd(dir, c.model, c.options));
    EXPECT_EQ(job.ResColorY(), c.colorY);
    EXPECT_EQ(job.ResMonoY(), c.monoY);
    EXPECT_EQ(job.DpiModeColor(), c.colorMode);
    EXPECT_EQ(job.DpiModeMono(), c.monoMode);
    EXPECT_EQ(job.OutputColorWidth(), c.colorW);
    EXPECT_EQ(job.OutputColorHeight(), c.colorH);
    EXPECT_EQ(job.OutputMonoWidth(), c.monoW);
    EXPECT_EQ(job.OutputMonoHeight(), c.monoH);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Models, ResolutionTest,
    ::testing::Values(
        ResolutionCase {210, "", 300, 300, DPI_300_300, DPI_300_300, 656, 1016, 656, 1016},
        ResolutionCase {210, option("ResolutionMono", "3"), 300, 900, DPI_300_300, DPI_300_300,
                        656, 1016, 656, 3048},
        ResolutionCase {210, option("ResolutionMono", "2"), 300, 600, DPI_300_300, DPI_300_600,
                        656, 1016, 656, 2032},
        ResolutionCase {210, option("ResolutionMono", "4"), 300, 1200, DPI_300_300,
                        DPI_300_1200, 656, 1016, 656, 4064},
        ResolutionCase {210, option("ResolutionColor", "2"), 600, 300, DPI_300_600,
                        DPI_300_300, 656, 2032, 656, 1016},
        ResolutionCase {5820, option("ResolutionColor", "2"), 600, 300, DPI_300_600,
                        DPI_300_300, 656, 2032, 656, 1016},
        ResolutionCase {452, option("ResolutionColor", "2"), 600, 600, DPI_600_600,
                        DPI_600_600, 1324, 2112, 1324, 2112},
        // An unknown model is driven as a K210C, with its resolution rules.
        ResolutionCase {999, "", 300, 300, DPI_300_300, DPI_300_300, 656, 1016, 656, 1016}));
// clang-format on

TEST_F(JobInfoTest, UnknownModelIsDrivenAsK210C)
{
    EXPECT_EQ(jobFrom(writePpd(dir, 999, "")).Printer(), 210);
    // 211 is a known model and must keep its own number; only numbers the driver does not know
    // fall back to 210.
    EXPECT_EQ(jobFrom(writePpd(dir, 211, "")).Printer(), 211);
}

TEST_F(JobInfoTest, SidesCardEndsAndRotationFollowThePage)
{
    // Rotation 2 turns backs only and 1 turns fronts only, so the two-sided job here should turn
    // page 2 and no other.
    std::string duplexRotateBack =
        writePpd(dir, 210, option("DualSidePrinting", "1") + option("Rotation", "2"));
    struct {
        int page;
        int side;
        // A two-sided card ends with its back. Page 3 is the front of a second card, so it does
        // not end one.
        bool cardEnd;
        bool rotate;
    } pages[] = {{1, FRONT, false, false}, {2, BACK, true, true}, {3, FRONT, false, false}};
    for (const auto& p : pages) {
        JobInfo job = jobFrom(duplexRotateBack, p.page);
        EXPECT_EQ(job.Side(), p.side) << "page " << p.page;
        EXPECT_EQ(job.IsCardEndPage(), p.cardEnd) << "page " << p.page;
        EXPECT_EQ(job.NeedRotate(), p.rotate) << "page " << p.page;
    }
    // One-sided jobs print every page on a front.
    std::string simplexRotateBack = writePpd(dir, 210, option("Rotation", "2"));
    std::string simplexRotateFront = writePpd(dir, 210, option("Rotation", "1"));
    // Page 2 would be a back in a two-sided job. Here it is a front, so Rotation 2 never applies
    // and every page ends its card.
    for (int page = 1; page <= 3; ++page) {
        EXPECT_FALSE(jobFrom(simplexRotateBack, page).NeedRotate());
        EXPECT_TRUE(jobFrom(simplexRotateFront, page).NeedRotate());
        EXPECT_TRUE(jobFrom(simplexRotateFront, page).IsCardEndPage());
        EXPECT_EQ(jobFrom(simplexRotateFront, page).Side(), FRONT);
    }
}

TEST_F(JobInfoTest, StandardInputSizeFollowsTheHeader)
{
    // The size is the card's size at the model's base resolution, scaled by the header's
    // resolution. For 6666666 on a 300 dpi model, the division comes first and drops the fraction:
    // 6666666 / 300 = 22222, then times 656. Multiplying first would pass 32 bits and give another
    // result. 0xFFFFFFFF / 300 * 656 is beyond int, so INT_MAX is expected.
    struct {
        int model;
        cups_page_header2_t h;
        int w, hgt;
    } cases[] = {
        {210, header(656, 1016, 300, 300), 656, 1016},
        {210, header(1016, 656, 300, 600), 1312, 1016}, // landscape: across is [1]
        {211, header(648, 1016, 300, 300), 648, 1016},
        {452, header(1324, 2112, 600, 600), 1324, 2112},
        {5820, header(656, 1016, 300, 300), 656, 1016},
        // Resolutions of any 32-bit value: computed without overflow, kept within int.
        {210, header(656, 1016, 6666666, 6666666), 22222 * 656, 22222 * 1016},
        {210, header(656, 1016, 0xFFFFFFFF, 0xFFFFFFFF), INT_MAX, INT_MAX},
    };
    // The reference is not const because jobFrom takes a mutable header pointer; the array keeps
    // that header alive while the job is read.
    for (auto& c : cases) {
        JobInfo job = jobFrom(writePpd(dir, c.model, ""), 1, &c.h);
        EXPECT_EQ(job.StdInputWidth(), c.w) << c.model;
        EXPECT_EQ(job.StdInputHeight(), c.hgt) << c.model;
    }
}

TEST_F(JobInfoTest, DataFolderPerModelAndKValidMaskPerSide)
{
    struct {
        int model;
        const char* folder;
    } cases[] = {{210, "/opt/tavorex/k210c_driver/bin/"},
                 {211, "/opt/tavorex/k210rw_driver/bin/"},
                 {452, "/opt/tavorex/q452_driver/bin/"},
                 {5820, "/opt/tavorex/card5820_driver/bin/"}};
    for (const auto& c : cases)
        EXPECT_EQ(jobFrom(writePpd(dir, c.model, "")).ConfigFolder(), c.folder);

    std::string duplex = writePpd(dir, 210, option("DualSidePrinting", "1"));
    EXPECT_EQ(jobFrom(duplex, 1).KValidMaskPath(), "/opt/tavorex/k210c_driver/bin/kValid.bmp");
    EXPECT_EQ(jobFrom(duplex, 2).KValidMaskPath(), "/opt/tavorex/k210c_driver/bin/kValidR.bmp");

    // Replaces only the leading part of the path; the model's folder and the file name stay. It
    // must be set before the job below is built.
    setenv("KELVO_DATA_DIR", "/srv/kelvo", 1);
    EXPECT_EQ(jobFrom(duplex, 2).KValidMaskPath(), "/srv/kelvo/k210c_driver/bin/kValidR.bmp");
    // The environment belongs to the whole process, so a value left here would reach tests whose
    // fixture does not clear it.
    unsetenv("KELVO_DATA_DIR");
}

TEST_F(JobInfoTest, JobOptionsOverrideTheBundledPpdDefaults)
{
    cups_page_header2_t h = header(656, 1016, 300, 300);
    // The bundled PPD does have option blocks, so these values come from its default choices,
    // which agree with the fallbacks in JobInfo.
    JobInfo defaults = makeJobInfo("k210c", "", 1, &h);
    EXPECT_EQ(defaults.Ribbon(), RBN_YMCKO);
    EXPECT_TRUE(defaults.IsSimplex());
    EXPECT_EQ(defaults.VU5820HorOffsetOfErasable(), 0);

    // Job options name choices, not codes. The PPD turns Minus30 into code 0, which the getter
    // answers as -30, and Plus3 into 13.
    JobInfo job = makeJobInfo("vu5820",
                              "Rbn=YMCK DualSidePrinting=On Bidi=On PrintTemp=Plus3 "
                              "HorOffsetOfErasable=Minus30 PrintArea=Rewritable",
                              1, &h);
    EXPECT_EQ(job.Printer(), 5820);
    EXPECT_EQ(job.Ribbon(), RBN_YMCK);
    EXPECT_TRUE(job.IsDuplex());
    EXPECT_TRUE(job.Bidirection());
    EXPECT_EQ(job.RWPrtTemp(), 13);
    EXPECT_EQ(job.VU5820HorOffsetOfErasable(), -30);
    EXPECT_EQ(job.VU5820PrintArea(), 2);
}
