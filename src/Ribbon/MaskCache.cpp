#include "Ribbon/MaskCache.h"

#include <cstring>

#include "Image/MaskPalette.h"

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
            std::memset(row, kRefused, key.width);
            for (size_t run = kept.rowStart[y]; run < kept.rowStart[y + 1]; run += 2)
                std::memset(row + kept.runs[run], kAdmitted, kept.runs[run + 1] - kept.runs[run]);
        }
        return true;
    }
    return false;
}

void MaskCache::Keep(const Key& key, const xImage& mask)
{
    if (mask.GetBpp() != 8 || mask.GetWidth() != key.width || mask.GetHeight() != key.height)
        return;
    // As the black pass reads a mask: black admits.
    const unsigned char admit = MaskBlack(mask);
    Kept kept {key, {}, {}};
    kept.rowStart.reserve(size_t {key.height} + 1);
    for (unsigned int y = 0; y < key.height; ++y) {
        kept.rowStart.push_back(kept.runs.size());
        const unsigned char* row = mask.GetScanLine(static_cast<int>(y));
        for (unsigned int x = 0; x < key.width;) {
            if (row[x] != admit) {
                ++x;
                continue;
            }
            const unsigned int first = x;
            while (x < key.width && row[x] == admit)
                ++x;
            kept.runs.push_back(first);
            kept.runs.push_back(x);
        }
    }
    kept.rowStart.push_back(kept.runs.size());
    if (m_masks.size() >= kMaxMasks)
        m_masks.pop_front();
    m_masks.push_back(std::move(kept));
}
