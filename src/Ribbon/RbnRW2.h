#pragma once
// A side of a VU5820 card: the rewritable images of RbnRW, sent as panels of
// their own names. The black part of the erase mask picture, shifted by the
// side's offsets, is the card's rewritable area.

#include "Ribbon/RbnRW.h"

class RbnRW2 : public RbnRW {
public:
    RbnRW2(const JobInfo& job, xImage* page) : RbnRW(job, page) {}
    ~RbnRW2() override = default;

    bool PrintImage() override;
    bool PrintErase() override;
    void CreateEraseMask() override;

    // Loads a mask picture into image as an 8-bit mask of width x height in
    // the row order rows (the model's rewritable-area order); a missing file
    // gives an all-black mask.
    static bool LoadAndFormatMask(const char* path, xImage* image, int width, int height,
                                  int horOffset, int verOffset, RowOrder rows);

private:
    bool SendBitmap(const char* name, const std::vector<unsigned char>& bytes);
};
