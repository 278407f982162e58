#pragma once
// What the emulated printer does, read from the queue's device URI:
//   kelvo-emu:/ready                 answers every command and is ready
//   kelvo-emu:/busy?cards=N          busy for the first N status queries (still
//                                    finishing N cards), then ready (N 1..100,
//                                    default 1)
//   kelvo-emu:/silent                takes the data but never answers
//   kelvo-emu:/error?code=HEX        ready, with this error status (8 hex
//                                    digits, default 45000010)
//   kelvo-emu:/short?bytes=N         answers commands with only N of the 8
//                                    bytes (N 0..7, default 3)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Exchange.h"

namespace kelvo::printer {

struct Scenario {
    std::string name;
    Exchange fallback; // how every drain request is played
    std::vector<std::vector<unsigned char>> statuses;
    size_t ackSize = 8;
};

// Empty, with the reason in error, for a URI that names no scenario.
std::optional<Scenario> scenarioFromUri(const std::string& uri, std::string& error);

// The device URI of the ready printer, for device discovery.
extern const char* const kEmuReadyUri;

} // namespace kelvo::printer
