/*
 * Looks up the scanline order a model sets for a picture, and flips an image only when two orders
 * differ.
 */
#include "Render/RowOrder.h"

#include "Image/ximage.h"

RowOrder RowOrderOf(const ModelRow& model, CardPicture picture)
{
    switch (picture) {
    case CardPicture::RenderedPage: return model.rows.renderedPage;
    case CardPicture::ColourPanels: return model.rows.colourPanels;
    case CardPicture::Overlay: return model.rows.overlay;
    case CardPicture::RewritableImages: return model.rows.rewritableImages;
    case CardPicture::RewritableArea: return model.rows.rewritableArea;
    }
    // A value outside the listed pictures counts as top first.
    return RowOrder::TopFirst;
}

bool ToRowOrder(xImage& image, RowOrder from, RowOrder to)
{
    if (from == to)
        return true;
    return image.FlipVertical();
}
