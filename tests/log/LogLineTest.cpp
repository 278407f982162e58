// Building a line never runs past the record's 8192 bytes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Log/LogLine.h"

namespace {

// A record that pretends its first length bytes are already in use, so a test can place an append
// right at the edge of the buffer without filling it.
struct Record {
    std::unique_ptr<LogData> data = std::make_unique<LogData>();
    explicit Record(int length) { data->contentLength = length; }
    std::string added(int from) const
    {
        // The length comes from contentLength, not from a terminator; a refused append leaves it
        // unchanged and gives an empty string.
        return std::string(data->content + from, data->contentLength - from);
    }
};

TEST(LogLine, NumbersAreZeroPaddedAndSigned)
{
    struct Case {
        long long value;
        int minDigits;
        const char* text;
    };
    // minDigits is a lower bound: 812 with 4 becomes "0812", while 23512 with 4 keeps its five
    // digits.
    const Case cases[] = {
        {812, 4, "0812"}, {23512, 4, "23512"}, {7, 2, "07"},
        {42, 3, "042"},   {-3, 1, "-3"},       {0, 1, "0"},
    };
    for (const Case& c : cases) {
        Record record(0);
        logAppendNumber(*record.data, c.value, c.minDigits);
        EXPECT_EQ(record.added(0), c.text) << c.value;
    }
}

// A number needs 65 free bytes however short it is: at length 8127 "123" goes in, at 8128 nothing
// does. A character needs two free bytes, while text is cut to what is left.
TEST(LogLine, EachElementNeedsItsRoom)
{
    struct Case {
        const char* what;
        int length; // bytes in use before the element
        // Lambdas without captures convert to this plain function pointer, so each row can carry
        // its own call.
        void (*append)(LogData&);
        const char* added;
    };
    // clang-format off
    const Case cases[] = {
        {"number with 65 bytes left", 8192 - 65, [](LogData& r) { logAppendNumber(r, 123); }, "123"},
        {"number with 64 bytes left", 8192 - 64, [](LogData& r) { logAppendNumber(r, 123); }, ""},
        {"character with 2 bytes left", 8190, [](LogData& r) { logAppendChar(r, ':'); }, ":"},
        {"character with 1 byte left", 8191, [](LogData& r) { logAppendChar(r, ':'); }, ""},
        {"text cut to 3 bytes left", 8189, [](LogData& r) { logAppendText(r, "file.cpp"); }, "fil"},
        {"text with no byte left", 8192, [](LogData& r) { logAppendText(r, "file.cpp"); }, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        Record record(c.length);
        c.append(*record.data);
        EXPECT_EQ(record.added(c.length), c.added) << c.what;
    }
}

} // namespace
