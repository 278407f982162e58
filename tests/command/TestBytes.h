#pragma once
// Byte strings for command tests, written and compared as spaced hex
// ("1B 50 00 00") so that a mismatch shows where the bytes differ.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "Log/log4z.h"

namespace kelvo::test {

// "1B 50 00" -> bytes; spaces are ignored.
inline std::vector<unsigned char> hexBytes(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string spacedHex(std::span<const unsigned char> bytes)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

inline std::span<const unsigned char> asBytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The filter's logger, started in a test child so that the log lines of the
// code under test land in dir/cp.log.
inline void startLog(const std::string& dir)
{
    ILog4zManager* log = ILog4zManager::getInstance();
    log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, dir.c_str());
    log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
    log->start();
}

} // namespace kelvo::test
