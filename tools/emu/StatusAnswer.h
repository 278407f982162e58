#pragma once
// The printer's 40-byte answer to the status query: big-endian main, sub,
// error and warning status at bytes 16, 20, 24, 28, remaining buffer at 39.
// Written apart from the filter's status reader on purpose (see CardStream.h).

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::printer {

constexpr uint32_t kReadyMainStatus = 0x4D000000;
constexpr uint32_t kBusyMainStatus = 0x4D000101;
constexpr uint32_t kNoError = 0x45000000;
constexpr uint32_t kNoWarning = 0x57000000;
constexpr size_t kStatusAnswerSize = 40;
constexpr size_t kOffMainStatus = 16;
constexpr size_t kOffSubStatus = 20;
constexpr size_t kOffErrorStatus = 24;
constexpr size_t kOffWarningStatus = 28;
constexpr size_t kOffRemainBuffer = 39;

inline std::vector<unsigned char> statusAnswer(uint32_t mainStatus, uint32_t subStatus = 0,
                                               uint32_t error = kNoError,
                                               uint32_t warning = kNoWarning, int remain = 16)
{
    std::vector<unsigned char> answer(kStatusAnswerSize, 0);
    auto put32be = [&answer](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            answer[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    put32be(kOffMainStatus, mainStatus);
    put32be(kOffSubStatus, subStatus);
    put32be(kOffErrorStatus, error);
    put32be(kOffWarningStatus, warning);
    answer[kOffRemainBuffer] = static_cast<unsigned char>(remain);
    return answer;
}

// A big-endian field of an answer; 0 where the answer is too short for it.
inline uint32_t statusField(const std::vector<unsigned char>& answer, size_t offset)
{
    if (answer.size() < offset + 4)
        return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | answer[offset + i];
    return value;
}

inline std::string toHex(const std::vector<unsigned char>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Empty result for text that is not an even number of hex digits.
inline std::vector<unsigned char> fromHex(const std::string& hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> bytes;
    if (hex.size() % 2 != 0)
        return bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]);
        const int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        bytes.push_back(static_cast<unsigned char>(hi << 4 | lo));
    }
    return bytes;
}

} // namespace kelvo::printer
