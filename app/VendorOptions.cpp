/*
 * Derives IPP vendor attributes from a model's option table and turns job values back into the
 * option's choice codes. VendorAttributes builds the list for a model on first use, and the other
 * functions all read that one list, so names and keywords agree between what a printer declares,
 * what a job is checked against and what the web interface shows. A job passes through
 * JobVendorValues first, which settles one keyword per attribute, and then VendorChoiceCode, which
 * maps it to a code. Position links the two sides: keyword i of an attribute belongs to choice i
 * of its option.
 */
#include "VendorOptions.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr const char* kPrefix = "kelvo-";
// Options that the standard job attributes carry.
constexpr const char* kStandardOptions[] = {"DualSidePrinting", "MonoPrint"};

bool isStandard(const std::string& keyword)
{
    for (const char* standard : kStandardOptions) {
        if (keyword == standard)
            return true;
    }
    return false;
}

// "Rewritable area, front" -> "rewritable-area-front"
std::string keywordOfText(const std::string& text)
{
    std::string keyword;
    for (char c : text) {
        // A run of other characters gives one hyphen: in "area, front" the comma adds it and the
        // space finds it already there. At the start of the text none is added, and one left at
        // the end is removed below.
        if (std::isalnum(static_cast<unsigned char>(c)))
            keyword += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!keyword.empty() && keyword.back() != '-')
            keyword += '-';
    }
    while (!keyword.empty() && keyword.back() == '-')
        keyword.pop_back();
    return keyword;
}

// "YMCKOHalf" -> "ymcko-half", "KOnly" -> "k-only", "Minus10" -> "minus10",
// "_Custom" -> "custom": a word starts at a capital after a small letter or
// digit, or at the last capital of a run that a small letter follows; other
// characters only separate words.
std::string keywordOfName(const std::string& name)
{
    std::string keyword;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c)) {
            if (!keyword.empty() && keyword.back() != '-')
                keyword += '-';
            continue;
        }
        // In "YMCKOHalf" the H follows a capital and precedes a small letter, so the hyphen goes
        // before it; the M has a capital on both sides and gets none. After a separator neither
        // test holds, so its hyphen is not doubled.
        if (std::isupper(c) && i > 0) {
            const auto before = static_cast<unsigned char>(name[i - 1]);
            const bool afterSmall = std::islower(before) || std::isdigit(before);
            const bool endsCapitals = std::isupper(before) && i + 1 < name.size() &&
                                      std::islower(static_cast<unsigned char>(name[i + 1]));
            if (afterSmall || endsCapitals)
                keyword += '-';
        }
        keyword += static_cast<char>(std::tolower(c));
    }
    return keyword;
}

std::vector<VendorAttribute> makeAttributes(const ModelRow& model)
{
    std::vector<VendorAttribute> attributes;
    for (const ModelOption& option : model.options) {
        if (isStandard(option.keyword))
            continue;
        // The attribute keeps a pointer into the model's own option list, so the model row must
        // outlive the cached attributes.
        VendorAttribute attribute {kPrefix + keywordOfText(option.text), &option, {}};
        for (const OptionChoice& choice : option.choices)
            attribute.keywords.push_back(keywordOfName(choice.name));
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// Searches by the option's keyword in the model table, not by the attribute's public name. The
// pointer refers to the cached list and stays valid after the return.
const VendorAttribute* findAttribute(const ModelRow& model, const char* keyword)
{
    for (const VendorAttribute& attribute : VendorAttributes(model)) {
        if (attribute.option->keyword == keyword)
            return &attribute;
    }
    return nullptr;
}

} // namespace

const std::vector<VendorAttribute>& VendorAttributes(const ModelRow& model)
{
    static std::mutex lock;
    static std::map<int, std::vector<VendorAttribute>> made;
    // The lock covers both the search and the building, so two threads cannot make the same list
    // twice. The reference may be used after the lock is released, because a std::map does not
    // move its elements when others are added and nothing here changes or erases one.
    std::lock_guard<std::mutex> guard(lock);
    auto found = made.find(model.code);
    if (found == made.end())
        found = made.emplace(model.code, makeAttributes(model)).first;
    return found->second;
}

void AddVendorOptions(const ModelRow& model, pappl_pr_driver_data_t* data, ipp_t* attrs)
{
    data->num_vendor = 0;
    for (const VendorAttribute& attribute : VendorAttributes(model)) {
        // The library's vendor array has a fixed size; options beyond it are not declared to the
        // printer.
        if (data->num_vendor == PAPPL_MAX_VENDOR)
            break;
        // The driver data keeps only the pointer, which works because the cached attribute owns
        // the text.
        data->vendor[data->num_vendor++] = attribute.name.c_str();
        std::vector<const char*> keywords;
        const char* fallback = nullptr;
        for (size_t i = 0; i < attribute.keywords.size(); ++i) {
            keywords.push_back(attribute.keywords[i].c_str());
            // If no choice carries the default code, fallback stays null and no "-default"
            // attribute is declared; modelDefault then settles on the first keyword.
            if (attribute.option->choices[i].code == attribute.option->defaultCode)
                fallback = keywords.back();
        }
        ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD,
                      (attribute.name + "-supported").c_str(), static_cast<int>(keywords.size()),
                      nullptr, keywords.data());
        if (fallback != nullptr)
            ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD,
                         (attribute.name + "-default").c_str(), nullptr, fallback);
    }
}

namespace {

bool isChoice(const VendorAttribute& attribute, const std::string& value)
{
    for (const std::string& keyword : attribute.keywords) {
        if (keyword == value)
            return true;
    }
    return false;
}

// The model's own default of the attribute, as its PPD has it.
std::string modelDefault(const VendorAttribute& attribute)
{
    for (size_t i = 0; i < attribute.keywords.size(); ++i) {
        if (attribute.option->choices[i].code == attribute.option->defaultCode)
            return attribute.keywords[i];
    }
    return attribute.keywords.empty() ? std::string() : attribute.keywords.front();
}

// A value from a client, shortened for the job's message.
std::string shown(const std::string& value)
{
    // A value of 40 bytes is shown whole; one of 41 becomes its first 40 and three dots.
    constexpr size_t kShown = 40;
    return value.size() <= kShown ? value : value.substr(0, kShown) + "...";
}

} // namespace

std::string VendorStrings()
{
    // Quotes and backslashes are escaped so that an option's text cannot end its quoted string
    // early.
    const auto quoted = [](const std::string& text) {
        std::string escaped;
        for (char c : text) {
            if (c == '"' || c == '\\')
                escaped += '\\';
            escaped += c;
        }
        return "\"" + escaped + "\"";
    };
    std::string strings;
    for (const ModelRow& model : ModelRows()) {
        for (const VendorAttribute& attribute : VendorAttributes(model)) {
            strings += quoted(attribute.name) + " = " + quoted(attribute.option->text) + ";\n";
            // A keyword's text is filed under the attribute name, a dot and the keyword, since the
            // same keyword can occur in several attributes.
            for (size_t i = 0; i < attribute.keywords.size(); ++i)
                strings += quoted(attribute.name + "." + attribute.keywords[i]) + " = " +
                           quoted(attribute.option->choices[i].text) + ";\n";
        }
    }
    return strings;
}

VendorValues JobVendorValues(const ModelRow& model, const pappl_pr_options_t& options,
                             pappl_printer_t* printer, std::vector<std::string>* refused)
{
    // The library hands over only what the job itself gave; a default set on
    // the printer after it was made is read from the printer. Neither is
    // checked by the library: a value that is none of the choices gives way
    // to the printer's default, then to the model's.
    ipp_t* defaults = papplPrinterGetDriverAttributes(printer);
    VendorValues values;
    for (const VendorAttribute& attribute : VendorAttributes(model)) {
        const char* name = attribute.name.c_str();
        // Starts from the weakest source and lets each valid stronger one overwrite it. With
        // choices "ymcko" (the model's default) and "k-only", a printer default of "k-only" and a
        // job asking for "rainbow" give "k-only", and the job's value is added to refused.
        std::string value = modelDefault(attribute);
        ipp_attribute_t* fallback =
            ippFindAttribute(defaults, (attribute.name + "-default").c_str(), IPP_TAG_ZERO);
        const char* printerDefault =
            fallback != nullptr ? ippGetString(fallback, 0, nullptr) : nullptr;
        if (printerDefault != nullptr && isChoice(attribute, printerDefault))
            value = printerDefault;
        else if (printerDefault != nullptr && refused != nullptr)
            refused->push_back(attribute.name + "-default=" + shown(printerDefault));
        if (const char* asked = cupsGetOption(name, options.num_vendor, options.vendor)) {
            if (isChoice(attribute, asked))
                value = asked;
            else if (refused != nullptr)
                refused->push_back(attribute.name + "=" + shown(asked));
        }
        values[name] = value;
    }
    // Freed only after the loop, because printerDefault points into these attributes; the values
    // kept in the map are copies.
    ippDelete(defaults);
    return values;
}

// The values must have been made for the same model, as they are looked up by its attribute names.
// DualSidePrinting and MonoPrint give -1 even on models that have them, because makeAttributes
// leaves them out.
int VendorChoiceCode(const ModelRow& model, const VendorValues& values, const char* keyword)
{
    const VendorAttribute* attribute = findAttribute(model, keyword);
    if (attribute == nullptr)
        return -1;
    const auto value = values.find(attribute->name);
    if (value == values.end())
        return -1;
    for (size_t i = 0; i < attribute->keywords.size(); ++i) {
        if (attribute->keywords[i] == value->second)
            return attribute->option->choices[i].code;
    }
    return -1;
}
