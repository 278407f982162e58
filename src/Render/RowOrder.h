#pragma once
// Which way the scanlines of every picture of a card side run, per model, and
// the only places where that order is reversed. A picture made from raster
// bytes holds the page top in scanline 0 (top first); a picture read from a
// file holds its bottom row there (bottom first). Panel positions sent to the
// printer always count rows from the page top, whatever the order of the data.
//
//   picture                         K210C         K210RW     Q452        VU5820
//   raster page, as read            top first     top first  top first   top first
//   rendered page                   bottom first  top first  top first   top first
//   colour page, Y M C and K planes bottom first  -          top first   bottom first
//   overlay panel                   bottom first  -          (not sent)  bottom first
//   rewritable print, erase images  -             top first  -           top first
//   rewritable-area mask            -             -          -           top first
//   mask file, as loaded            bottom first on every model
//
// Where the order is reversed (each step asks this table):
//   1. K210C renderer, after the base steps: the rendered page becomes bottom
//      first. It stays in the renderer, which logs the flip and hands over the
//      flipped page.
//   2. VU5820 printer, building a side: the colour page becomes bottom first
//      only after the rewritable ribbon has taken its top-first copy and the
//      page was cleared with the top-first rewritable-area mask.
//   3. Mask loader: a mask file is brought to the order of the picture it is
//      made for (no flip for a black-permission mask on K210C and VU5820).
//   4. YMCKO overlay: it is cleared with the top-first rewritable-area mask,
//      then turned to its own bottom-first order.

class xImage;

enum class RowOrder { TopFirst, BottomFirst };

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

// Order of the scanlines of picture on the printer of that code; codes
// outside the table answer as the K210C.
RowOrder RowOrderOf(int printer, CardPicture picture);

// Brings image from the order from to the order to: its scanlines are
// reversed when the two differ. False when a needed flip was refused.
bool ToRowOrder(xImage& image, RowOrder from, RowOrder to);
