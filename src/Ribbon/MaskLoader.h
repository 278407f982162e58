#pragma once
// Mask pictures of the driver data folder brought onto the pixels of the
// picture they guard. A mask file shows the card as drawn (bottom row first,
// portrait or landscape, any size and depth), black over the area it is
// about. Every mask is made of the same small steps; each kind lists the
// steps it needs in the order its bytes depend on. A step that the image
// library refuses is logged with what it was refused for, and the mask goes
// on as it is; a mask that does not end up as its use needs is logged with
// what that costs the side.

#include <span>
#include <string>

#include "Image/ximage.h"
#include "Render/RowOrder.h"

class MaskLoader {
public:
    enum class Step {
        Grey,        // to 8 bits per pixel, unless it has them
        Shift,       // by the target's offsets, in the picture's own orientation
        Upright,     // a quarter turn, when wider than high
        Order,       // from the file's row order to the target's
        Scale,       // to the target's size with the box filter, unless it has it
        ScaleOneBit, // the same, then cut back to one bit
        Turn,        // a half turn, when the side is turned
        BlackIsOne,  // inverted, when black is held as 0 bits
    };

    // A scaled or grey mask is cut back to one bit at this grey level.
    static constexpr unsigned char kOneBitLevel = 55;

    // What a mask is made for.
    struct Target {
        unsigned int width;
        unsigned int height;
        RowOrder rows;
        int horOffset = 0;
        int verOffset = 0;
        bool turned = false;
    };

    // The black-permission mask of a colour side: 8 bits at the page's size,
    // black where black may go to the black panel. False when the file cannot
    // be loaded; the side then separates its black without a mask.
    static bool KPermission(const char* path, const Target& target, xImage* mask);
    // The erase mask of a K210RW side: one bit at the panel's size, 1 bits on
    // the picture's black pixels. A file that cannot be loaded gives a mask
    // that erases nothing.
    static void Erase(const char* path, const Target& target, xImage* mask);
    // The rewritable-area mask of a VU5820 side: 8 bits at the target's size,
    // black over the picture's black shifted by the offsets, made once a job
    // (AreaMaskCache). A file that cannot be loaded gives an all-black mask:
    // the whole side is rewritable. False without a mask to fill.
    static bool RewritableArea(const char* path, const Target& target, xImage* mask);

private:
    MaskLoader(const char* path, const Target& target, xImage& mask)
        : m_path(path != nullptr ? path : ""), m_target(target), m_mask(mask)
    {
    }

    // Loads the file; a refusal is logged with its reason, kept in m_refusal.
    bool Load();
    // Applies the steps the mask needs; false when one was refused.
    bool Run(std::span<const Step> steps);
    bool Needed(Step step) const;
    bool Apply(Step step);
    // Whether the mask has the target's size and the given depth; when not,
    // logs what the side loses.
    bool Fits(unsigned int bpp, const char* loss) const;

    std::string m_path;
    std::string m_refusal;
    const Target& m_target;
    xImage& m_mask;
};
