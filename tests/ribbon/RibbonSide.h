#pragma once
// Builds a card side the way the card printers do: the page is rendered for
// the job's model, adopted by a ribbon and turned into panels once.

#include <memory>

#include "Render/RenderFactory.h"
#include "Render/RowOrder.h"
#include "ribbon/RibbonTestUtil.h"

namespace kelvo::test {

// The side of page built into a ribbon of kind R. A page for the colour
// ribbon first takes the colour panels' row order, as the VU5820's printer
// turns it; colourSide false hands the rendered page over as it is.
template <class R>
std::unique_ptr<R> buildSide(const JobInfo& job, std::unique_ptr<xImage> page,
                             bool colourSide = true)
{
    const ModelRow& model = job.Model();
    MakeRender(model.render, job)->RenderPage(page.get());
    if (colourSide && model.ribbon == RibbonKind::Colour)
        ToRowOrder(*page, RowOrderOf(model, CardPicture::RenderedPage),
                   RowOrderOf(model, CardPicture::ColourPanels));
    auto ribbon = std::make_unique<R>(job, page.release());
    ribbon->SetJobInfo(job);
    ribbon->CreatePage();
    return ribbon;
}

} // namespace kelvo::test
