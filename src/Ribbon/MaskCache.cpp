#include "Ribbon/MaskCache.h"

namespace {

// Front and back masks at the colour and the black panel's size.
constexpr size_t kMaxMasks = 4;

} // namespace

const xImage* MaskCache::Find(const Key& key) const
{
    if (!key.file)
        return nullptr;
    for (const auto& [kept, mask] : m_masks) {
        if (kept == key)
            return &mask;
    }
    return nullptr;
}

const xImage* MaskCache::Keep(const Key& key, xImage&& mask)
{
    if (m_masks.size() >= kMaxMasks)
        m_masks.pop_front();
    m_masks.emplace_back(key, std::move(mask));
    return &m_masks.back().second;
}
