/*
 * Appends to a record's buffer at contentLength and moves it on by the bytes written, so calls
 * made in order build the line from left to right.
 */
#include "Log/LogLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNumberRoom = 64;

int bytesLeft(const LogData& record) { return LOG4Z_LOG_BUF_SIZE - record.contentLength; }

} // namespace

void logAppendChar(LogData& record, char c)
{
    if (bytesLeft(record) <= 1)
        return;
    record.content[record.contentLength++] = c;
}

void logAppendText(LogData& record, std::string_view text)
{
    // With 10 bytes left, a text of 25 is cut to its first 10; no terminating zero is added.
    const size_t length =
        std::min(text.size(), static_cast<size_t>(std::max(bytesLeft(record), 0)));
    std::memcpy(record.content + record.contentLength, text.data(), length);
    record.contentLength += static_cast<int32_t>(length);
}

void logAppendNumber(LogData& record, long long value, int minDigits)
{
    // A long long needs at most 20 characters, so this room keeps snprintf from cutting the number
    // and returning more than it wrote.
    if (bytesLeft(record) <= kNumberRoom)
        return;
    const int n = std::snprintf(record.content + record.contentLength, bytesLeft(record), "%0*lld",
                                minDigits, value);
    record.contentLength += std::max(n, 0);
}
