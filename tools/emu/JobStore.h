#pragma once
// What the emulated printer keeps of a job beside its stream: the decoded
// listing with a summary per card (listing.txt) and the previews of every
// card (card<N>-<side>.png, ...).

#include <string>
#include <vector>

#include "StreamDecoder.h"

namespace kelvo::printer {

struct StoredJob {
    size_t cards = 0;
    bool complete = true;              // false when the last card was cut short
    std::vector<std::string> problems; // what could not be written or drawn
};

StoredJob storeJob(const std::vector<unsigned char>& stream, const decode::DecodeOptions& options,
                   const std::string& folder);

// "received N card(s)[, the last one incomplete]; job kept in FOLDER"
std::string describeStoredJob(const StoredJob& job, const std::string& folder);

} // namespace kelvo::printer
