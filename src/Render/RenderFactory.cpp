/*
 * Turns a kind into a newly made renderer for the given job, which the caller then owns.
 */
#include "Render/RenderFactory.h"

#include "Render/Render210.h"
#include "Render/Render210RW.h"
#include "Render/Render452.h"
#include "Render/Render5820.h"

std::unique_ptr<Render> MakeRender(RenderKind kind, const JobInfo& job)
{
    switch (kind) {
    case RenderKind::Render210: return std::make_unique<Render210>(job);
    case RenderKind::Render210RW: return std::make_unique<Render210RW>(job);
    case RenderKind::Render452: return std::make_unique<Render452>(job);
    case RenderKind::Render5820: return std::make_unique<Render5820>(job);
    }
    // A value outside the cases above yields null, not a default renderer.
    return nullptr;
}
