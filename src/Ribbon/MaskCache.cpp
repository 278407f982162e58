#include "Ribbon/MaskCache.h"

#include <array>
#include <cstring>

namespace {

// Front and back masks at the colour and the black panel's size.
constexpr size_t kMaxMasks = 4;

constexpr unsigned char kAdmitted = 0;
constexpr unsigned char kRefused = 255;

size_t RowBytes(unsigned int width)
{
    return (size_t {width} + 7) / 8;
}

// The eight mask bytes of each byte of admission bits, lowest bit first.
using Expansion = std::array<std::array<unsigned char, 8>, 256>;
const Expansion& Expanded()
{
    static const Expansion table = [] {
        Expansion t {};
        for (unsigned int bitsOfByte = 0; bitsOfByte < 256; ++bitsOfByte) {
            for (unsigned int bit = 0; bit < 8; ++bit)
                t[bitsOfByte][bit] = (bitsOfByte >> bit) & 1 ? kAdmitted : kRefused;
        }
        return t;
    }();
    return table;
}

} // namespace

bool MaskCache::Find(const Key& key, xImage* mask) const
{
    if (!key.file)
        return false;
    for (const Kept& kept : m_masks) {
        if (kept.key != key)
            continue;
        if (!mask->Create(key.width, key.height, 8))
            return false;
        const Expansion& expanded = Expanded();
        const size_t rowBytes = RowBytes(key.width);
        const unsigned int wholeBytes = key.width / 8;
        for (unsigned int y = 0; y < key.height; ++y) {
            unsigned char* row = mask->GetScanLine(static_cast<int>(y));
            const uint8_t* admitted = kept.admitted.data() + y * rowBytes;
            for (unsigned int b = 0; b < wholeBytes; ++b)
                std::memcpy(row + 8 * b, expanded[admitted[b]].data(), 8);
            for (unsigned int x = 8 * wholeBytes; x < key.width; ++x)
                row[x] = expanded[admitted[x / 8]][x % 8];
        }
        return true;
    }
    return false;
}

void MaskCache::Keep(const Key& key, const xImage& mask)
{
    if (mask.GetBpp() != 8 || mask.GetWidth() != key.width || mask.GetHeight() != key.height)
        return;
    // As the black pass reads a mask: black admits, 0 when min-is-black, 255 otherwise.
    const unsigned char admit = mask.GetColorType() != FIC_MINISBLACK ? 255 : 0;
    const size_t rowBytes = RowBytes(key.width);
    Kept kept {key, std::vector<uint8_t>(rowBytes * key.height, 0)};
    for (unsigned int y = 0; y < key.height; ++y) {
        const unsigned char* row = mask.GetScanLine(static_cast<int>(y));
        uint8_t* admitted = kept.admitted.data() + y * rowBytes;
        for (unsigned int x = 0; x < key.width; ++x) {
            if (row[x] == admit)
                admitted[x / 8] |= static_cast<uint8_t>(1u << (x % 8));
        }
    }
    if (m_masks.size() >= kMaxMasks)
        m_masks.pop_front();
    m_masks.push_back(std::move(kept));
}
