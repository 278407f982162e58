/*
 * Stores a mask as runs of admitting columns and paints it back on request. Keep scans the picture
 * once and records the runs, and Lookup finds them by key. Find and FindRow share RebuildRow, so a
 * whole picture and a single row get the same bytes. The oldest entry leaves first when the store
 * is full.
 */
#include "Ribbon/MaskCache.h"

#include <cstring>

#include "Image/MaskPalette.h"

namespace {

// Front and back masks at the colour and the black panel's size.
constexpr size_t kMaxMasks = 4;

constexpr unsigned char kRefused = 255;

} // namespace

// The pointer holds until Keep drops that entry.
const MaskCache::Kept* MaskCache::Lookup(const Key& key) const
{
    if (!key.file)
        return nullptr;
    for (const Kept& kept : m_masks) {
        if (kept.key == key)
            return &kept;
    }
    return nullptr;
}

void MaskCache::RebuildRow(const Kept& kept, unsigned int y, unsigned char* row)
{
    // Refused everywhere first, then the runs: at width 8, runs 2, 5, 7, 8 clear columns 2 to 4
    // and column 7.
    std::memset(row, kRefused, kept.key.width);
    for (size_t run = kept.rowStart[y]; run < kept.rowStart[y + 1]; run += 2)
        std::memset(row + kept.runs[run], kAdmits, kept.runs[run + 1] - kept.runs[run]);
}

bool MaskCache::Find(const Key& key, xImage* mask) const
{
    const Kept* kept = Lookup(key);
    if (kept == nullptr || !mask->Create(key.width, key.height, 8))
        return false;
    for (unsigned int y = 0; y < key.height; ++y)
        RebuildRow(*kept, y, mask->GetScanLine(static_cast<int>(y)));
    return true;
}

bool MaskCache::FindRow(const Key& key, unsigned int y, unsigned char* row) const
{
    const Kept* kept = Lookup(key);
    // RebuildRow reads rowStart[y + 1], so y must stay below the height.
    if (kept == nullptr || y >= key.height)
        return false;
    RebuildRow(*kept, y, row);
    return true;
}

bool MaskCache::Has(const Key& key) const { return Lookup(key) != nullptr; }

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
    // Closes the last row: rowStart has height + 1 entries, and a row without runs has equal start
    // and end.
    kept.rowStart.push_back(kept.runs.size());
    if (m_masks.size() >= kMaxMasks)
        m_masks.pop_front();
    m_masks.push_back(std::move(kept));
}
