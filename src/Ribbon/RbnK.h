#pragma once
// Black-only ribbon: every page is halftoned to black, and only the rows
// between the first and the last inked row are sent, at full width.

#include "Ribbon/RbnType.h"

class RbnK : public RbnType {
public:
    RbnK(const JobInfo& job, xImage* page) : RbnType(job, page) {}
    ~RbnK() override = default;

    void CreatePage() override;
    bool SendOnePage() override;
};
