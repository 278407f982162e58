#pragma once
// Renderer of the K210RW: the base pipeline only.

#include "Render/Render.h"

class Render210RW : public Render {
public:
    explicit Render210RW(JobInfo const& job) : Render(job) {}
    ~Render210RW() override = default;

    bool RenderPage(xImage* page) override;
};
