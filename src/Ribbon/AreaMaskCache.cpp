/*
 * Holds up to four finished masks and hands out copies, so a caller may change what it gets
 * without touching the kept one.
 */
#include "Ribbon/AreaMaskCache.h"

namespace {

// Front and back patterns, each at the page's and at the panel's size.
constexpr size_t kMaxMasks = 4;

} // namespace

bool AreaMaskCache::Find(const Key& key, xImage* mask, FREE_IMAGE_COLOR_TYPE* fileColourType) const
{
    if (!key.file || mask == nullptr)
        return false;
    for (const Kept& kept : m_masks) {
        // A refused copy counts as no match and leaves fileColourType alone.
        if (kept.key == key && kept.mask.CloneTo(mask)) {
            *fileColourType = kept.fileColourType;
            return true;
        }
    }
    return false;
}

void AreaMaskCache::Keep(const Key& key, const xImage& mask, FREE_IMAGE_COLOR_TYPE fileColourType)
{
    if (!key.file)
        return;
    Kept kept {key, xImage(), fileColourType};
    // Copied before the oldest is dropped, so a refused copy costs no kept mask.
    if (!mask.CloneTo(&kept.mask))
        return;
    if (m_masks.size() >= kMaxMasks)
        m_masks.pop_front();
    m_masks.push_back(std::move(kept));
}
