#pragma once
// Renderer of the K210C: the base pipeline, then the page takes the rendered
// order of the model's row (bottom first: this printer takes its panels from
// the page bottom upward; Render/RowOrder.h).

#include "Render/Render.h"

class Render210 : public Render {
public:
    explicit Render210(JobInfo const& job) : Render(job), m_model(job.Model()) {}
    ~Render210() override = default;

    bool RenderPage(xImage* page) override;

private:
    const ModelRow& m_model;
};
