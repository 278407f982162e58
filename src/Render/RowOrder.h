#pragma once
// Which way the scanlines of every picture of a card side run: each model's
// row says it (ModelRow::rows); a page as read from the raster stream runs top
// first and a mask file as loaded bottom first on every model. Panel positions
// sent to the printer always count rows from the page top, whatever the order
// of the data. The order is reversed in these places only, each asking the
// model's row:
//   1. the K210C renderer, after the base steps: the rendered page takes the
//      model's order. The renderer logs the flip and hands over the page.
//   2. the VU5820 printer, building a side: the colour page takes the colour
//      panels' order only after the rewritable ribbon has taken its copy and
//      the page was cleared with the rewritable-area mask, both in the
//      rendered order.
//   3. the mask loader: a mask file is brought to the order of the picture it
//      is made for.
//   4. the YMCKO overlay: cleared with the rewritable-area mask, then turned
//      to its own order.

#include "Job/ModelTable.h"

class xImage;

// On every model: a page as read from the raster stream, and any picture as
// the library loads it from a file.
constexpr RowOrder kRasterRows = RowOrder::TopFirst;
constexpr RowOrder kPictureFileRows = RowOrder::BottomFirst;

enum class CardPicture {
    RenderedPage,     // the page as the model's renderer hands it over
    ColourPanels,     // the colour ribbon's page and its Y, M, C and K planes
    Overlay,          // the overlay panel of the YMCKO ribbons
    RewritableImages, // the packed print and erase images
    RewritableArea,   // the mask that keeps colour off the rewritable area
};

// Order of the scanlines of picture on the model.
RowOrder RowOrderOf(const ModelRow& model, CardPicture picture);

// Brings image from the order from to the order to: its scanlines are
// reversed when the two differ. False when a needed flip was refused.
bool ToRowOrder(xImage& image, RowOrder from, RowOrder to);
