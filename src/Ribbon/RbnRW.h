#pragma once
// A side of a rewritable card on the K210RW: a one-bit print image (1 bits are
// dark dots) and a one-bit erase image (1 bits are erased), both of the whole
// card, packed row after row from the card top without row filler.

#include <string>
#include <vector>

#include "Ribbon/RbnType.h"

class RbnRW : public RbnType {
public:
    RbnRW(const JobInfo& job, xImage* page);
    ~RbnRW() override = default;

    // File name of the erase mask of an erase setting; empty for an unknown one.
    static std::string GetEraseMask(rw_erasing_e erasing);

    void CreatePage() override;
    // Refuses the side unless both images are exactly one 1-bit panel.
    bool SendOnePage() override;
    bool ImagesFitPanel() const;
    virtual bool PrintImage();
    virtual bool PrintErase();
    virtual void CreateEraseMask();

    // Loads the mask file into m_eraseMask as a one-bit panel whose 1 bits
    // mark the picture's black pixels; a missing file erases nothing.
    void FormatEraseMask(const char* path);

protected:
    std::string EraseMaskPath() const;
    // Packs the print image and the erase mask into their byte images.
    void PackImages();

    xImage m_eraseMask;
    std::vector<unsigned char> m_imageBytes;
    std::vector<unsigned char> m_eraseBytes;
    // The panel: the model's standard page at 300 dpi.
    int32_t m_width;
    int32_t m_height;
};
