#include "Render/RowOrder.h"

#include <algorithm>
#include <array>

#include "Image/ximage.h"
#include "Job/JobEnums.h"

namespace {

constexpr RowOrder kTop = RowOrder::TopFirst;
constexpr RowOrder kBottom = RowOrder::BottomFirst;

// One model's column of the table in the header. Pictures a model never makes
// are given too, so that every question has an answer.
struct ModelRows {
    int printer;
    RowOrder renderedPage;
    RowOrder colourPanels;
    RowOrder overlay;
    RowOrder rewritableImages;
    RowOrder rewritableArea;
};

// clang-format off
constexpr std::array<ModelRows, 4> kModels {{
    {K210C, kBottom, kBottom, kBottom, kTop, kTop},
    {K210RW, kTop, kBottom, kBottom, kTop, kTop},
    {Q452, kTop, kTop, kTop, kTop, kTop},
    {VU5820, kTop, kBottom, kBottom, kTop, kTop},
}};
// clang-format on

const ModelRows& RowsOfModel(int printer)
{
    const auto* found = std::find_if(kModels.begin(), kModels.end(), [printer](const ModelRows& m) {
        return m.printer == printer;
    });
    return found != kModels.end() ? *found : kModels.front();
}

} // namespace

RowOrder RowOrderOf(int printer, CardPicture picture)
{
    const ModelRows& model = RowsOfModel(printer);
    switch (picture) {
    case CardPicture::RenderedPage: return model.renderedPage;
    case CardPicture::ColourPanels: return model.colourPanels;
    case CardPicture::Overlay: return model.overlay;
    case CardPicture::RewritableImages: return model.rewritableImages;
    case CardPicture::RewritableArea: return model.rewritableArea;
    }
    return kTop;
}

bool ToRowOrder(xImage& image, RowOrder from, RowOrder to)
{
    if (from == to)
        return true;
    return image.FlipVertical();
}
