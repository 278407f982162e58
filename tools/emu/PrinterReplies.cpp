#include "PrinterReplies.h"

#include <algorithm>

namespace kelvo::printer {

namespace {

constexpr unsigned char kAckByte = 0x06;

} // namespace

void PrinterReplies::receive(const unsigned char* data, size_t length)
{
    m_stream.insert(m_stream.end(), data, data + length);
    // Commands that need no answer are forgotten as soon as they are whole too.
    if (!keepStream)
        lastCommand();
}

// Commands stand alone in the stream, so only the bytes after the last whole
// command are decoded again: a long job is not decoded once per answer.
std::string PrinterReplies::lastCommand()
{
    const std::span<const unsigned char> rest(m_stream.data() + m_decodedBytes,
                                              m_stream.size() - m_decodedBytes);
    const auto decoded = decode::decodeStream(rest, decodeOptions);
    if (!decoded.ok())
        return "malformed";
    if (!decoded.commands.empty()) {
        m_lastCommand = decode::opName(decoded.commands.back().op);
        m_decodedBytes = m_stream.size();
        if (!keepStream) {
            m_stream.clear();
            m_decodedBytes = 0;
        }
    }
    return m_lastCommand;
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
