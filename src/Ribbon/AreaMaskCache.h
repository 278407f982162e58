#pragma once
// Rewritable-area masks already brought onto a side's pixels, kept for the
// rest of the job. Every side of a VU5820 job reads the same erase pattern at
// the same size and offsets, for its colour page and for its erase image, so
// the file is loaded, turned grey, shifted and scaled once. Only masks made
// without a refusal or a warning are kept: a side with a faulty file tells
// its log and spooler the same as the side before. Each job keeps its own
// (JobLocal): jobs on other printers render their cards at the same time.

#include <deque>
#include <optional>

#include "Image/FileIdentity.h"
#include "Image/JobLocal.h"
#include "Image/ximage.h"
#include "Render/RowOrder.h"

class AreaMaskCache {
public:
    // The masks of the calling thread's job.
    static AreaMaskCache& OfJob() { return JobLocal<AreaMaskCache>::Get(); }

    // What a finished mask depends on: the file, the size, the row order and
    // the offsets it was made for.
    struct Key {
        std::optional<FileIdentity> file; // none: the file could not be identified
        unsigned int width;
        unsigned int height;
        RowOrder rows;
        int horOffset;
        int verOffset;
        bool operator==(const Key&) const = default;
    };

    // Copies the mask kept under key (pixels and palette) into mask and gives
    // the colour type its file had when loaded; false when none is kept. A
    // key without a file identity never matches.
    bool Find(const Key& key, xImage* mask, FREE_IMAGE_COLOR_TYPE* fileColourType) const;
    // Keeps a copy of mask, dropping the oldest beyond a few.
    void Keep(const Key& key, const xImage& mask, FREE_IMAGE_COLOR_TYPE fileColourType);

private:
    struct Kept {
        Key key;
        xImage mask;
        FREE_IMAGE_COLOR_TYPE fileColourType;
    };
    std::deque<Kept> m_masks;
};
