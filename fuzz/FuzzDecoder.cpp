// libFuzzer target: the stream decoder on arbitrary bytes. It must stop at
// the first malformed command with its offset, and every command it lists
// must lie inside the stream, in order.

#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "Listing.h"
#include "StreamDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kelvo::decode::Decoded decoded = kelvo::decode::decodeStream(std::span(data, size));
    size_t end = 0;
    for (const kelvo::decode::Command& cmd : decoded.commands) {
        if (cmd.offset < end || cmd.offset + cmd.size > size)
            kelvo::fuzz::fail("command at %zu (%zu bytes) outside the stream of %zu bytes",
                              cmd.offset, cmd.size, size);
        if (!cmd.data.empty() &&
            (cmd.data.data() < data || cmd.data.data() + cmd.data.size() > data + size))
            kelvo::fuzz::fail("data of the command at %zu outside the stream", cmd.offset);
        end = cmd.offset + cmd.size;
    }
    if (decoded.error && decoded.error->offset > size)
        kelvo::fuzz::fail("error offset %zu beyond the stream of %zu bytes", decoded.error->offset,
                          size);
    kelvo::decode::formatListing(decoded.commands);
    return 0;
}
