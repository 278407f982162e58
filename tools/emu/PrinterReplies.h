#pragma once
// What the printer answers, whatever carries the bytes (the back channel of a
// CUPS backend, a device inside the printer application): it keeps the
// stream as it arrives and, at each exchange, answers the last command: 8
// bytes for an acknowledged command, the next 40-byte status for a status
// query, or nothing for a silent printer.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Exchange.h"
#include "StatusAnswer.h"
#include "StreamDecoder.h"

namespace kelvo::printer {

class PrinterReplies {
public:
    // Answers to successive status queries; the last one repeats.
    std::vector<std::vector<unsigned char>> statuses {statusAnswer(kReadyMainStatus)};
    decode::DecodeOptions decodeOptions;
    // Bytes of the answer to an acknowledged command (the printer sends 8).
    size_t ackSize = 8;
    // A printer that only answers forgets each whole command once it is named.
    bool keepStream = true;
    // Told of every status answer given.
    std::function<void(const std::vector<unsigned char>& status)> onStatus;

    void receive(const unsigned char* data, size_t length);
    // The name of the last whole command received, "none" or "malformed".
    std::string lastCommand();
    // The answer to the last command as the exchange plays it; empty for a
    // printer that stays silent.
    std::optional<std::vector<unsigned char>> answer(const Exchange& ex, const std::string& last);

    const std::vector<unsigned char>& stream() const { return m_stream; }
    size_t statusQueries() const { return m_statusQueries; }

private:
    std::vector<unsigned char> m_stream;
    // The stream up to here holds whole commands, the last of them named.
    size_t m_decodedBytes = 0;
    std::string m_lastCommand = "none";
    size_t m_statusQueries = 0;
};

} // namespace kelvo::printer
