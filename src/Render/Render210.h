#pragma once
// Renderer of the K210C: the base pipeline, then the scanlines are reversed,
// since this printer takes its panels from the page bottom upward (the
// row-order table, Render/RowOrder.h).

#include "Render/Render.h"

class Render210 : public Render {
public:
    explicit Render210(JobInfo const& job) : Render(job) {}
    ~Render210() override = default;

    void RenderPage(xImage* page) override;
};
