#pragma once
// Renderer of the VU5820: the rewritable-card pipeline; the printer flips the
// colour page itself when it builds the colour side.

#include "Render/Render210RW.h"

class Render5820 : public Render210RW {
public:
    explicit Render5820(JobInfo const& job) : Render210RW(job) {}
    ~Render5820() override = default;

    bool RenderPage(xImage* page) override;
};
