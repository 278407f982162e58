#pragma once
// Little-endian numbers in command buffers; every multi-byte field of a
// framed command is written least significant byte first.

#include <cstdint>

inline void put16le(unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void put32le(unsigned char* p, uint32_t value)
{
    put16le(p, static_cast<uint16_t>(value));
    put16le(p + 2, static_cast<uint16_t>(value >> 16));
}

inline uint16_t get16le(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t get32le(const unsigned char* p)
{
    return get16le(p) | (static_cast<uint32_t>(get16le(p + 2)) << 16);
}
