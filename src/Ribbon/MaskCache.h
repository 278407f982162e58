#pragma once
// Masks already brought onto a page's pixels, kept for the rest of the job.
// Every side of a job reads the same one or two mask files at the same page
// size, so each is loaded and normalised once and then reused while its file
// stays the same. A kept mask holds only the runs of pixels where it admits
// black, so that the masks of both sides of a 600 dpi card cost kilobytes
// instead of megabytes. Each job keeps its own (JobLocal): jobs on other
// printers render their cards at the same time.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "Image/FileIdentity.h"
#include "Image/JobLocal.h"
#include "Image/ximage.h"
#include "Render/RowOrder.h"

class MaskCache {
public:
    // The value of a rebuilt mask where it admits black.
    static constexpr unsigned char kAdmits = 0;

    // The masks of the calling thread's job.
    static MaskCache& OfJob() { return JobLocal<MaskCache>::Get(); }

    // What a normalised mask depends on: the file, the page size, the row
    // order it was brought to and whether it was turned for the side.
    struct Key {
        std::optional<FileIdentity> file; // none: the file could not be identified
        unsigned int width;
        unsigned int height;
        RowOrder rows;
        bool turned;
        bool operator==(const Key&) const = default;
    };

    // Rebuilds the mask kept under key into mask as an 8-bit min-is-black
    // picture, 0 where black is admitted and 255 elsewhere, which admits
    // black exactly where the normalised mask did. False when none is kept;
    // a key without a file identity never matches.
    bool Find(const Key& key, xImage* mask) const;
    // Row y of the mask kept under key, rebuilt into row (key.width bytes) as
    // Find rebuilds it; false when none is kept.
    bool FindRow(const Key& key, unsigned int y, unsigned char* row) const;
    bool Has(const Key& key) const;
    // Keeps where the normalised 8-bit mask admits black, dropping the oldest
    // mask beyond a few. A mask that is not 8-bit at the key's size is not kept.
    void Keep(const Key& key, const xImage& mask);

private:
    struct Kept {
        Key key;
        // The runs of pixels that admit black, row by row: runs[k] is the
        // first column of a run and runs[k + 1] the column after it; the runs
        // of row y are those from rowStart[y] up to rowStart[y + 1].
        std::vector<uint32_t> runs;
        std::vector<size_t> rowStart;
    };
    const Kept* Lookup(const Key& key) const;
    static void RebuildRow(const Kept& kept, unsigned int y, unsigned char* row);

    std::deque<Kept> m_masks;
};
