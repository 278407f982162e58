/*
 * Turns a device URI into the Scenario that the reply code plays back: the list of status answers,
 * the size of a plain acknowledgement and the exchange used for drain requests. The text after the
 * scheme is split into a name and a map of options. The branch for the name takes the options it
 * knows out of that map, so whatever is left at the end is an option the scenario does not have.
 * Each failure returns an empty result and puts its reason in error.
 */
#include "EmuScenario.h"

#include <map>
#include <sstream>

#include "StatusAnswer.h"

namespace kelvo::printer {

const char* const kEmuReadyUri = "kelvo-emu:/ready";

namespace {

constexpr const char* kScheme = "kelvo-emu:";
constexpr uint32_t kDefaultError = 0x45000010;
constexpr unsigned kMaxBusyCards = 100;

using Query = std::map<std::string, std::string>;

// Splits a=1&b=2 at each '&' and at the first '=' of an item, so a value may itself hold '='. A
// key given twice keeps its last value. An empty text gives no options and is accepted, while an
// item without a key, such as "=3", is refused.
bool parseQuery(const std::string& text, Query& query, std::string& error)
{
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, '&')) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "bad URI option \"" + item + "\"";
            return false;
        }
        query[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return true;
}

// A whole number in [min, max] written in the given base, nothing else.
std::optional<unsigned long> number(const std::string& text, int base, unsigned long min,
                                    unsigned long max)
{
    // The length limit comes before the conversion: eight digits in base 16 reach at most
    // FFFFFFFF, so longer text is refused here and cannot overflow.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, base);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stoul stops at the first character it cannot use, so "12x" yields 12 with used at 2 of 3 and
    // is refused here. It also accepts "-1" and wraps it to a huge value, hence the look at the
    // sign.
    if (used != text.size() || text[0] == '+' || text[0] == '-' || value < min || value > max)
        return std::nullopt;
    return value;
}

// Takes an option out of the query, if given; value keeps its default
// otherwise.
bool option(Query& query, const std::string& key, int base, unsigned long min, unsigned long max,
            unsigned long& value, std::string& error)
{
    const auto it = query.find(key);
    if (it == query.end())
        return true;
    const auto parsed = number(it->second, base, min, max);
    if (!parsed) {
        error = "bad value \"" + it->second + "\" for " + key;
        return false;
    }
    value = *parsed;
    // Erasing marks the option as used; one left in the map would be reported as unknown by
    // scenarioFromUri.
    query.erase(it);
    return true;
}

} // namespace

std::optional<Scenario> scenarioFromUri(const std::string& uri, std::string& error)
{
    if (uri.rfind(kScheme, 0) != 0) {
        error = "not a kelvo-emu URI: " + uri;
        return std::nullopt;
    }
    std::string rest = uri.substr(std::string(kScheme).size());
    // Any number of slashes may follow the scheme. With nothing but slashes the search gives npos,
    // all of rest is erased, and the empty name ends as an unknown scenario.
    rest.erase(0, rest.find_first_not_of('/'));
    const size_t mark = rest.find('?');
    Scenario scenario;
    scenario.name = rest.substr(0, mark);
    Query query;
    if (mark != std::string::npos && !parseQuery(rest.substr(mark + 1), query, error))
        return std::nullopt;

    unsigned long value = 0;
    scenario.fallback.answer = Exchange::Answer::Auto;
    scenario.statuses = {statusAnswer(kReadyMainStatus)};
    if (scenario.name == "busy") {
        value = 1;
        if (!option(query, "cards", 10, 1, kMaxBusyCards, value, error))
            return std::nullopt;
        // The busy answers go before the ready one: cards=3 gives busy, busy, busy, ready. The
        // ready status must stay last because PrinterReplies repeats the last entry for all
        // further queries.
        scenario.statuses.insert(scenario.statuses.begin(), value, statusAnswer(kBusyMainStatus));
    } else if (scenario.name == "silent") {
        scenario.fallback.answer = Exchange::Answer::Silent;
    } else if (scenario.name == "error") {
        value = kDefaultError;
        if (!option(query, "code", 16, 0, 0xFFFFFFFF, value, error))
            return std::nullopt;
        scenario.statuses = {statusAnswer(kReadyMainStatus, 0, static_cast<uint32_t>(value))};
    } else if (scenario.name == "short") {
        value = 3;
        if (!option(query, "bytes", 10, 0, 7, value, error))
            return std::nullopt;
        // Only plain acknowledgements are shortened; a status query is still answered with a full
        // entry of statuses. With bytes=0 the answer is present but empty, which differs from a
        // silent printer.
        scenario.ackSize = value;
    } else if (scenario.name != "ready") {
        error = "unknown scenario \"" + scenario.name +
                "\" (ready, busy?cards=N, silent, error?code=HEX, short?bytes=N)";
        return std::nullopt;
    }
    if (!query.empty()) {
        error = "unknown URI option \"" + query.begin()->first + "\" for " + scenario.name;
        return std::nullopt;
    }
    return scenario;
}

} // namespace kelvo::printer
