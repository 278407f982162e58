#pragma once
// Builds a card side the way the card printers do: the page is rendered for
// the job's model, adopted by a ribbon and turned into panels once.

#include <memory>

#include "Render/Render210.h"
#include "Render/Render210RW.h"
#include "Render/Render452.h"
#include "Render/Render5820.h"
#include "ribbon/RibbonTestUtil.h"

namespace kelvo::test {

inline void renderFor(const JobInfo& job, xImage* page)
{
    switch (job.Printer()) {
    case K210C: Render210(job).RenderPage(page); break;
    case K210RW: Render210RW(job).RenderPage(page); break;
    case Q452: Render452(job).RenderPage(page); break;
    default: Render5820(job).RenderPage(page); break;
    }
}

// The side of page built into a ribbon of kind R. On the VU5820 the colour
// page is flipped first, as its printer does for the colour ribbon.
template <class R>
std::unique_ptr<R> buildSide(const JobInfo& job, std::unique_ptr<xImage> page,
                             bool colourOn5820 = true)
{
    renderFor(job, page.get());
    if (job.Printer() == VU5820 && colourOn5820)
        page->FlipVertical();
    auto ribbon = std::make_unique<R>(job, page.release());
    ribbon->SetJobInfo(job);
    ribbon->CreatePage();
    return ribbon;
}

} // namespace kelvo::test
