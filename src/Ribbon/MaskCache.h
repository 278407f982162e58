#pragma once
// Masks already brought onto a page's pixels, kept for the rest of the job.
// Every side of a job reads the same one or two mask files at the same page
// size, so each is loaded and normalised once and then reused while its file
// stays the same.

#include <deque>
#include <optional>
#include <utility>

#include "Image/FileIdentity.h"
#include "Image/ximage.h"

class MaskCache {
public:
    // What a normalised mask depends on: the file, the page size, and whether
    // it was flipped and turned for the side.
    struct Key {
        std::optional<FileIdentity> file;   // none: the file could not be identified
        unsigned int width;
        unsigned int height;
        bool flipped;
        bool turned;
        bool operator==(const Key&) const = default;
    };

    // The mask kept under key, or null. A key without a file identity never matches.
    const xImage* Find(const Key& key) const;
    // Keeps mask under key, dropping the oldest mask beyond a few; returns the kept mask.
    const xImage* Keep(const Key& key, xImage&& mask);

private:
    std::deque<std::pair<Key, xImage>> m_masks;
};
