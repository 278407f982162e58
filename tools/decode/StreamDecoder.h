#pragma once
// Splits a captured printer command stream into its commands, with their
// fields and a view of the image data that follows panel and image commands.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvo::decode {

enum class Op {
    FeedCard,
    SetYMC,
    SetK,
    SetO,
    Panel,
    ReverseCard,
    OutCard,
    Transfer,
    CardType,
    RWCardType,
    RWCardInput,
    RWCardOutput,
    RWPrintTemperature,
    RWContrast,
    RWPrintSpeed,
    RWErasingTemperature,
    RWSerialStart,
    RWSetCardSurface,
    RWCardOut,
    RWImage,
    RWEraseImage,
    RWEnter,
    RWLeave,
    StatusQuery,
};

const char* opName(Op op);

struct Command {
    Op op = Op::FeedCard;
    size_t offset = 0;              // first byte of the command in the stream
    size_t size = 0;                // bytes of the command itself, without the data after it
    int type = 0;                   // feed card type, card type
    int mode = 0;                   // card type mode
    uint16_t x = 0, y = 0;          // panel area origin
    uint16_t width = 0, height = 0; // panel area or panel size
    int dpi = 0;                    // panel area dpi mode
    std::string name;               // panel name, rewritable card type name, input/output letter
    uint16_t top = 0;               // panel top offset
    int rbn = 0;                    // panel ribbon type
    int printType = 0;              // panel print type
    int side = 0;                   // panel print side
    int value = 0;                  // rewritable setting value
    std::span<const unsigned char> data; // panel or rewritable image data
};

struct DecodeOptions {
    // The rewritable image commands carry no length; their data is one packed
    // 1-bit image of the 648-dot model: 81 bytes x 1016 rows (the printer's
    // size, kept apart from the filter's on purpose: see CardStream.h).
    size_t rwImageBytes = 81 * 1016;
};

struct DecodeError {
    size_t offset = 0;
    std::string message;
};

struct Decoded {
    std::vector<Command> commands;    // every command before the first error
    std::optional<DecodeError> error; // set for a truncated or malformed stream
    // A command whose head arrived whole but whose image data the stream cut
    // short; its data holds the bytes that did arrive.
    std::optional<Command> partial;
    bool ok() const { return !error.has_value(); }
};

Decoded decodeStream(std::span<const unsigned char> stream, const DecodeOptions& options = {});

} // namespace kelvo::decode
