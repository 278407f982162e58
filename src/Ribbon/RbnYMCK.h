#pragma once
// YMCK ribbon: yellow, magenta and cyan panels, then the black panel.

#include "Ribbon/RbnType.h"

class RbnYMCK : public RbnType {
public:
    RbnYMCK(const JobInfo& job, xImage* page) : RbnType(job, page) {}
    ~RbnYMCK() override = default;

    bool SendOnePage() override;
    bool SendSplitFirstPart() override;
    bool SendSplitSecondPart() override;
    void CreateNormalPage() override;
};
