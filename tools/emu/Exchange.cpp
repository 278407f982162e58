/*
 * Reads one script line into an Exchange, word by word. Each word overwrites its own field, so the
 * order of different words does not matter and a repeated word keeps its last value. An empty line
 * gives the normal exchange: the drain is acknowledged and the answer is automatic.
 */
#include "Exchange.h"

#include <cstdlib>
#include <sstream>

namespace kelvo::printer {

std::optional<Exchange> parseExchange(const std::string& line)
{
    Exchange ex;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        const std::string key = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        // The fixed words are tested before the general case of the same key, which would
        // otherwise take "ok" or "none" as a status number.
        if (key == "drain" && value == "ok") {
            ex.drain = Exchange::Drain::Ok;
        } else if (key == "drain" && value == "none") {
            ex.drain = Exchange::Drain::None;
        } else if (key == "drain" && !value.empty()) {
            ex.drain = Exchange::Drain::Status;
            ex.status = std::atoi(value.c_str());
        } else if (key == "answer" && value == "auto") {
            ex.answer = Exchange::Answer::Auto;
        } else if (key == "answer" && value == "silent") {
            ex.answer = Exchange::Answer::Silent;
        } else if (key == "answer" && !value.empty()) {
            ex.answer = Exchange::Answer::Bytes;
            ex.bytes = std::strtoul(value.c_str(), nullptr, 10);
        } else if (key == "delay" && !value.empty()) {
            ex.delayMs = std::atoi(value.c_str());
        } else {
            return std::nullopt;
        }
    }
    // Settled only after the whole line is read, since the default depends on the drain word
    // wherever it stands. "drain=none" alone becomes silent, but "answer=auto drain=none" still
    // answers.
    if (ex.answer == Exchange::Answer::Default)
        ex.answer =
            ex.drain == Exchange::Drain::None ? Exchange::Answer::Silent : Exchange::Answer::Auto;
    return ex;
}

} // namespace kelvo::printer
