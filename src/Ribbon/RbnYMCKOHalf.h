#pragma once
// YMCKO ribbon whose colour panels cover at most half the card: the colour band
// starts at the first non-white row from the page top; black and overlay are
// sent whole.

#include "Ribbon/RbnYMCKO.h"

class RbnYMCKOHalf : public RbnYMCKO {
public:
    RbnYMCKOHalf(const JobInfo& job, xImage* page) : RbnYMCKO(job, page) {}
    ~RbnYMCKOHalf() override = default;

    using RbnYMCKO::PrintYMC;
    bool PrintYMC() override;
};
