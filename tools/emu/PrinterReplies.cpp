#include "PrinterReplies.h"

#include <algorithm>

namespace kelvo::printer {

namespace {

constexpr unsigned char kAckByte = 0x06;

} // namespace

void PrinterReplies::receive(const unsigned char* data, size_t length)
{
    m_stream.insert(m_stream.end(), data, data + length);
}

std::string PrinterReplies::lastCommand() const
{
    const auto decoded = decode::decodeStream(m_stream, decodeOptions);
    if (!decoded.ok())
        return "malformed";
    if (decoded.commands.empty())
        return "none";
    return decode::opName(decoded.commands.back().op);
}

std::optional<std::vector<unsigned char>> PrinterReplies::answer(const Exchange& ex,
                                                                 const std::string& last)
{
    if (ex.answer == Exchange::Answer::Silent)
        return std::nullopt;
    std::vector<unsigned char> bytes(ackSize, kAckByte);
    const bool status = last == "StatusQuery";
    if (status) {
        bytes = statuses[std::min(m_statusQueries, statuses.size() - 1)];
        ++m_statusQueries;
    }
    if (ex.answer == Exchange::Answer::Bytes)
        bytes.resize(ex.bytes, 0);
    if (status && onStatus)
        onStatus(bytes);
    return bytes;
}

} // namespace kelvo::printer
