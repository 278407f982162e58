#pragma once
// Renderer of the Q452: the base pipeline only.

#include "Render/Render.h"

class Render452 : public Render {
public:
    explicit Render452(JobInfo const& job) : Render(job) {}
    ~Render452() override = default;

    bool RenderPage(xImage* page) override;
};
