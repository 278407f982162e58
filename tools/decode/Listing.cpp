/*
 * Turns decoded commands and decode errors into text for people to read. formatListing() runs
 * formatCommand() on each command, which puts together an optional offset, the op's name, the
 * fields that op uses and an optional digest of its data. The functions keep no state and only
 * read the command, but the digest goes through the data view, so the stream's buffer must still
 * be alive.
 */
#include "Listing.h"

#include <cstdio>

#include "Job/JobEnums.h"

namespace kelvo::decode {

namespace {

// Names and letters in double quotes, bytes outside printable ASCII as \xNN.
std::string quoted(const std::string& text)
{
    // The loop variable is unsigned so that bytes from 0x80 up compare as large values and print
    // as two hex digits. Quotes and backslashes are escaped too, which keeps the result
    // unambiguous: a quote becomes \x22.
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
    return out + "\"";
}

uint32_t fnv1a(std::span<const unsigned char> data)
{
    // The hash relies on uint32_t wrapping round at 32 bits, and the xor must come before the
    // multiplication for this to be FNV-1a.
    uint32_t hash = 2166136261u;
    for (unsigned char b : data)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

std::string fields(const Command& cmd)
{
    char text[160];
    switch (cmd.op) {
    case Op::FeedCard: std::snprintf(text, sizeof text, " type=%d", cmd.type); return text;
    case Op::CardType:
        std::snprintf(text, sizeof text, " type=%d mode=%d", cmd.type, cmd.mode);
        return text;
    case Op::SetYMC:
    case Op::SetK:
    case Op::SetO:
        std::snprintf(text, sizeof text, " x=%u y=%u w=%u h=%u dpi=%s", cmd.x, cmd.y, cmd.width,
                      cmd.height, dpiName(cmd.dpi).c_str());
        return text;
    case Op::Panel:
        std::snprintf(text, sizeof text, " w=%u h=%u top=%u rbn=%d print=%d side=%d data=%zu",
                      cmd.width, cmd.height, cmd.top, cmd.rbn, cmd.printType, cmd.side,
                      cmd.data.size());
        // The name stays out of the fixed buffer, since escaping can make it four times as long.
        return " " + quoted(cmd.name) + text;
    case Op::RWCardType:
    case Op::RWCardInput:
    case Op::RWCardOutput: return " " + quoted(cmd.name);
    case Op::RWPrintTemperature:
    case Op::RWContrast:
    case Op::RWPrintSpeed:
    case Op::RWErasingTemperature: return " " + std::to_string(cmd.value);
    case Op::RWImage:
    case Op::RWEraseImage: return " data=" + std::to_string(cmd.data.size());
    case Op::ReverseCard:
    case Op::OutCard:
    case Op::Transfer:
    case Op::RWSerialStart:
    case Op::RWSetCardSurface:
    case Op::RWCardOut:
    case Op::RWEnter:
    case Op::RWLeave:
    case Op::StatusQuery: return "";
    }
    return "";
}

} // namespace

std::string dpiName(int dpi)
{
    switch (dpi) {
    case DPI_600_600: return "DPI_600_600";
    case DPI_300_300: return "DPI_300_300";
    case DPI_300_600: return "DPI_300_600";
    case DPI_300_1200: return "DPI_300_1200";
    }
    return std::to_string(dpi);
}

std::string formatCommand(const Command& cmd, const ListingOptions& options)
{
    std::string line;
    if (options.offsets) {
        char offset[32];
        // Offsets are right-aligned to ten columns so that the op names line up: 1040 prints as
        // six spaces, the number and two more spaces.
        std::snprintf(offset, sizeof offset, "%10zu  ", cmd.offset);
        line = offset;
    }
    line += opName(cmd.op);
    line += fields(cmd);
    if (options.digest && !cmd.data.empty()) {
        char digest[24];
        std::snprintf(digest, sizeof digest, " fnv=%08x", fnv1a(cmd.data));
        line += digest;
    }
    return line;
}

std::string formatListing(const std::vector<Command>& commands, const ListingOptions& options)
{
    std::string listing;
    for (const Command& cmd : commands)
        listing += formatCommand(cmd, options) + "\n";
    return listing;
}

std::string formatError(const DecodeError& error)
{
    // The offset is where the failing command starts; a byte number within the message counts from
    // there.
    return "offset " + std::to_string(error.offset) + ": " + error.message;
}

} // namespace kelvo::decode
