#include "Ribbon/MaskCache.h"

namespace {

// Front and back masks at the colour and the black panel's size.
constexpr size_t kMaxMasks = 4;

constexpr unsigned char kAdmitted = 0;
constexpr unsigned char kRefused = 255;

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
        for (unsigned int y = 0; y < key.height; ++y) {
            unsigned char* row = mask->GetScanLine(static_cast<int>(y));
            const size_t first = size_t {y} * key.width;
            for (unsigned int x = 0; x < key.width; ++x) {
                const size_t i = first + x;
                row[x] = (kept.admitted[i / 8] >> (i % 8)) & 1 ? kAdmitted : kRefused;
            }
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
    Kept kept {key, std::vector<uint8_t>((size_t {key.width} * key.height + 7) / 8, 0)};
    for (unsigned int y = 0; y < key.height; ++y) {
        const unsigned char* row = mask.GetScanLine(static_cast<int>(y));
        const size_t first = size_t {y} * key.width;
        for (unsigned int x = 0; x < key.width; ++x) {
            const size_t i = first + x;
            if (row[x] == admit)
                kept.admitted[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
    }
    if (m_masks.size() >= kMaxMasks)
        m_masks.pop_front();
    m_masks.push_back(std::move(kept));
}
