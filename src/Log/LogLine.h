#pragma once
// Builders of a record's line. Each writes only what the 8192-byte line still
// has room for, so a long message never overruns the record.

#include <string_view>

#include "Log/log4z.h"

// Written only while more than 1 byte is left.
void logAppendChar(LogData& record, char c);
// Cut to the bytes left.
void logAppendText(LogData& record, std::string_view text);
// Decimal, "-" before a negative value, zero-padded to minDigits; written only
// while more than 64 bytes are left.
void logAppendNumber(LogData& record, long long value, int minDigits = 1);
