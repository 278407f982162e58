/*
 * Holds a command's bytes so that its length is above zero exactly when its buffer exists, after a
 * failed allocation, a copy or a move.
 */
#include "Command/Cmd.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

Cmd::Cmd(int size)
{
    if (size <= 0)
        return;
    data.reset(new (std::nothrow) unsigned char[size]());
    if (data)
        len = size;
}

Cmd::Cmd(const Cmd& other) : Cmd(other.len)
{
    if (data)
        std::memcpy(data.get(), other.data.get(), len);
}

// Resetting the source's length leaves it a proper empty command.
Cmd::Cmd(Cmd&& other) noexcept : data(std::move(other.data)), len(std::exchange(other.len, 0)) {}

unsigned char& Cmd::operator[](int i) { return data[std::clamp(i, 0, len - 1)]; }

const unsigned char& Cmd::operator[](int i) const { return data[std::clamp(i, 0, len - 1)]; }
