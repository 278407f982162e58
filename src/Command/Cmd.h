#pragma once
// One printer command, assembled in an owned, zero-filled byte buffer.

#include <cstdint>
#include <memory>

class Cmd {
public:
    // A size of 0 or less, or a buffer that cannot be allocated, gives an empty command.
    explicit Cmd(int size);
    Cmd(const Cmd& other);
    Cmd(Cmd&& other) noexcept;
    ~Cmd() = default;
    Cmd& operator=(const Cmd&) = delete;
    Cmd& operator=(Cmd&&) = delete;

    // Indices below 0 address the first byte, indices at or past the end the
    // last one; builders rely on that. Only defined for a non-empty command.
    unsigned char& operator[](int i);
    const unsigned char& operator[](int i) const;

    operator unsigned char*() const { return data.get(); }
    unsigned char* Data() const { return data.get(); }
    int GetLen() const { return len; }
    bool IsEmpty() const { return data == nullptr; }

private:
    std::unique_ptr<unsigned char[]> data;
    int32_t len = 0;
};
