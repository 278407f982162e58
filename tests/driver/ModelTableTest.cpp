// The model table against the PPDs ppdc makes from the driver source: every
// vendor option a model's PPD offers, with its choices, codes, texts and
// default, is the model's row, and nothing more. Settings read from a plain
// option lookup equal those read from the marked PPD, log lines included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Job/JobInfo.h"
#include "Job/ModelTable.h"
#include "support/JobFixture.h"
#include "support/LogCapture.h"

using namespace kelvo::test;

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The bundled PPD of a model, named after it.
PpdPtr ppdOf(const ModelRow& model) { return openMarkedPpd(ppdPath(lowerCase(model.name))); }

// The vendor options are those whose every choice's code is a plain integer;
// the spooler's own (page size, resolution, colour model, duplex) carry
// PostScript or nothing.
bool IsPlainNumber(const char* code)
{
    if (code == nullptr || *code == '\0')
        return false;
    char* end = nullptr;
    std::strtol(code, &end, 10);
    return *end == '\0';
}

std::vector<const ppd_option_t*> vendorOptions(ppd_file_t* ppd)
{
    std::vector<const ppd_option_t*> options;
    for (ppd_option_t* option = ppdFirstOption(ppd); option != nullptr;
         option = ppdNextOption(ppd)) {
        const bool plain = std::all_of(option->choices, option->choices + option->num_choices,
                                       [](const ppd_choice_t& c) { return IsPlainNumber(c.code); });
        if (option->num_choices > 0 && plain)
            options.push_back(option);
    }
    return options;
}

class ModelPpdTest : public ::testing::TestWithParam<int> {
protected:
    const ModelRow& model() const { return *FindModel(GetParam()); }
};

} // namespace

TEST_P(ModelPpdTest, PpdCarriesTheModelNumber)
{
    PpdPtr ppd = ppdOf(model());
    EXPECT_EQ(ppd->model_number, model().code);
}

TEST_P(ModelPpdTest, EveryOfferedOptionIsInThePpdAsTheRowSays)
{
    PpdPtr ppd = ppdOf(model());
    for (const ModelOption& offered : model().options) {
        SCOPED_TRACE(offered.keyword);
        ppd_option_t* option = ppdFindOption(ppd.get(), offered.keyword.c_str());
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->text, offered.text);
        ASSERT_EQ(option->num_choices, static_cast<int>(offered.choices.size()));
        for (int i = 0; i < option->num_choices; ++i) {
            const ppd_choice_t& choice = option->choices[i];
            const OptionChoice& row = offered.choices[static_cast<std::size_t>(i)];
            EXPECT_EQ(choice.choice, row.name);
            EXPECT_EQ(choice.code, std::to_string(row.code));
            EXPECT_EQ(choice.text, row.text);
            EXPECT_GE(row.code, offered.lo) << row.name;
            EXPECT_LE(row.code, offered.hi) << row.name;
        }
        ppd_choice_t* def = ppdFindChoice(option, option->defchoice);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->code, std::to_string(offered.defaultCode));
    }
}

TEST_P(ModelPpdTest, ThePpdOffersNoVendorOptionTheRowLacks)
{
    PpdPtr ppd = ppdOf(model());
    const std::vector<const ppd_option_t*> options = vendorOptions(ppd.get());
    for (const ppd_option_t* option : options)
        EXPECT_NE(FindModelOption(model(), option->keyword), nullptr) << option->keyword;
    EXPECT_EQ(options.size(), model().options.size());
}

TEST_P(ModelPpdTest, OfferedRangesAreTheFiltersOwn)
{
    for (const ModelOption& offered : model().options) {
        const JobOption* option = FindJobOption(offered.keyword.c_str());
        ASSERT_NE(option, nullptr) << offered.keyword;
        EXPECT_EQ(offered.lo, option->lo) << offered.keyword;
        EXPECT_EQ(offered.hi, option->hi) << offered.keyword;
    }
}

// Every row of the table, so that a new row needs its PPD.
std::vector<int> modelCodes()
{
    std::vector<int> codes;
    for (const ModelRow& row : ModelRows())
        codes.push_back(row.code);
    return codes;
}

INSTANTIATE_TEST_SUITE_P(Models, ModelPpdTest, ::testing::ValuesIn(modelCodes()),
                         [](const auto& info) { return std::to_string(info.param); });

namespace {

// Job options as "Keyword=ChoiceName ..." on one model: through the marked
// PPD, and through a lookup that answers from the model's row.
struct LookupCase {
    int model;
    const char* options;
};

class LookupTest : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override { unsetenv("KELVO_DATA_DIR"); }
};

std::map<std::string, std::string> parseOptions(const std::string& text)
{
    std::map<std::string, std::string> chosen;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const std::size_t eq = item.find('=');
        chosen[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return chosen;
}

// The lookup a front end without a PPD gives: the chosen value's code, the
// model's default for an option it offers, -1 for any other.
JobInfo::OptionLookup rowLookup(const ModelRow& model, std::map<std::string, std::string> chosen)
{
    return [&model, chosen](const char* keyword) {
        const ModelOption* option = FindModelOption(model, keyword);
        if (option == nullptr)
            return -1;
        auto it = chosen.find(keyword);
        if (it == chosen.end())
            return option->defaultCode;
        for (const OptionChoice& choice : option->choices)
            if (choice.name == it->second)
                return choice.code;
        return option->defaultCode;
    };
}

// Everything JobInfo answers, as text, on pages 1 and 2.
std::string settingsOf(JobInfo job)
{
    std::ostringstream out;
    for (int page : {1, 2}) {
        job.SetPage(page);
        out << job.ID() << ' ' << job.Rotate() << ' ' << job.Printer() << ' ' << job.DpiModeColor()
            << ' ' << job.DpiModeMono() << ' ' << job.ResColorX() << ' ' << job.ResColorY() << ' '
            << job.ResMonoX() << ' ' << job.ResMonoY() << ' ' << job.Ribbon() << ' '
            << job.IsNeedSplit() << ' ' << job.CardType() << ' ' << job.UsedCMS() << ' '
            << job.Bidirection() << ' ' << job.IsMonoPrint() << ' ' << job.Halftone() << ' '
            << job.RWCardType() << ' ' << job.RWCardInput() << ' ' << job.RWCardOutput() << ' '
            << job.RWPrtTemp() << ' ' << job.RWSpeed() << ' ' << job.RWEraseTemp() << ' '
            << job.VU5820PrintArea() << ' ' << job.VU5820PrintAreaB() << ' ' << job.IsDuplex()
            << ' ' << job.Side() << ' ' << job.NeedRotate() << ' ' << job.RWErasing() << ' '
            << job.VU5820MarginOfNonErasable() << ' ' << job.VU5820MarginOfErasable() << ' '
            << job.VU5820HorOffsetOfErasable() << ' ' << job.VU5820VerOffsetOfErasable() << ' '
            << job.OutputColorWidth() << 'x' << job.OutputColorHeight() << ' '
            << job.OutputMonoWidth() << 'x' << job.OutputMonoHeight() << ' ' << job.KValidMaskPath()
            << '\n';
    }
    return out.str();
}

// The log lines after the first (which names where the options came from),
// without their time, thread and source position.
std::vector<std::string> settingLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find("DEBUG ");
        const std::size_t end = line.rfind(" JobInfo.cpp:");
        if (start == std::string::npos || end == std::string::npos)
            continue;
        lines.push_back(line.substr(start, end - start));
    }
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

} // namespace

TEST_P(LookupTest, LookupGivesTheSettingsAndLogOfThePpd)
{
    const LookupCase& c = GetParam();
    const ModelRow& model = *FindModel(c.model);

    LogCapture fromPpdLog;
    PpdPtr ppd = openMarkedPpd(ppdPath(lowerCase(model.name)), c.options);
    JobInfo fromPpd(ppd.get(), "7");
    const std::vector<std::string> ppdLines = settingLines(fromPpdLog.text());

    LogCapture fromLookupLog;
    JobInfo fromLookup;
    fromLookup.Initialize(c.model, "7", rowLookup(model, parseOptions(c.options)));
    const std::vector<std::string> lookupLines = settingLines(fromLookupLog.text());

    EXPECT_EQ(settingsOf(fromLookup), settingsOf(fromPpd));
    ASSERT_GT(ppdLines.size(), 30u);
    EXPECT_EQ(lookupLines, ppdLines);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    OptionSets, LookupTest,
    ::testing::Values(LookupCase {210, ""},
                      LookupCase {210, "DualSidePrinting=On Rotation=Back Rbn=KOnly CMS=Off "
                                       "ResolutionColor=300x600 ResolutionMono=300x900"},
                      LookupCase {211, ""},
                      LookupCase {211, "CardType=RBlack PrintTemp=Plus3 Speed=Minus10 "
                                       "CardInput=Back CardOutput=Manual Erase=AFNOR Bidi=On"},
                      LookupCase {452, "Rbn=YMCK MonoPrint=On Halftone=LineScreen "
                                       "DualSidePrinting=On"},
                      LookupCase {5820, ""},
                      LookupCase {5820, "DualSidePrinting=On Erase=ISO EraseBack=WindowReversed "
                                        "PrintArea=Colour PrintAreaB=Rewritable "
                                        "MarginOfNonErasableB=Dots30 MarginOfErasable=Dots0 "
                                        "HorOffsetOfErasable=Minus30 VerOffsetOfErasableB=Plus30"}));
// clang-format on
