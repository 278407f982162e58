#pragma once
// One readable line per decoded command, e.g.
//   Panel "Yellow" w=656 h=1016 top=0 rbn=4 print=0 side=0 data=666496

#include <string>
#include <vector>

#include "StreamDecoder.h"

namespace kelvo::decode {

struct ListingOptions {
    bool offsets = false; // prefix each line with the command's stream offset
    bool digest = false;  // append a 32-bit FNV-1a digest of the data that follows
};

std::string formatCommand(const Command& cmd, const ListingOptions& options = {});
// Lines joined with '\n', each line terminated.
std::string formatListing(const std::vector<Command>& commands, const ListingOptions& options = {});
std::string formatError(const DecodeError& error);
// The dpi mode by its enumerator name, or its number when it has none.
std::string dpiName(int dpi);

} // namespace kelvo::decode
