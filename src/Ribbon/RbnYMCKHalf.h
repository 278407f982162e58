#pragma once
// YMCK ribbon whose colour panels cover at most half the card: the colour band
// starts at the first non-white row from the page top; black is sent whole.

#include "Ribbon/RbnYMCK.h"

class RbnYMCKHalf : public RbnYMCK {
public:
    RbnYMCKHalf(const JobInfo& job, xImage* page) : RbnYMCK(job, page) {}
    ~RbnYMCKHalf() override = default;

    using RbnYMCK::PrintYMC;
    bool PrintYMC() override;
};
