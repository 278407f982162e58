#pragma once
// Pictures of what a card stream puts on the card: each panel as the printer
// receives it, and each card side as a person holding the card will see it
// (top of the card up, the front seen from the front, the back from the back).

#include <string>
#include <vector>

#include "CardStream.h"
#include "Image/BitmapPtr.h"

namespace kelvo::preview {

// The panel at its own size, top row up: 8 bits with the panel's bytes as
// palette indices shown in the ink's colour, or 1 bit for the rewritable
// print (dark dots) and erase (marked area) images. Rows the stream did not
// deliver carry no ink.
BitmapPtr panelPicture(const Panel& panel, const Card& card);

// A panel whose head announces no dots, or more than any printer takes, is
// not drawn (its size comes from the stream, not from the data that came).
bool drawablePanel(const Panel& panel);

// The side at the card's size and aspect, 24-bit: yellow, magenta and cyan as
// dye, black as resin over them, the overlay as a light tint with an outline
// around the places it leaves bare; on rewritable cards the erased area blank,
// the area left as it was hatched (K210RW), and the print image on top. An
// incomplete card gets a red frame.
BitmapPtr sidePicture(const Card& card, size_t side);

// "front", "back", then "side3" ...
std::string sideName(size_t side);

struct PreviewFiles {
    std::vector<std::string> paths;   // every file written, composites first
    std::vector<std::string> skipped; // panels not drawn, and why
    std::string error;                // what failed, empty when all went well
};

// Writes card<N>-<side>.png and card<N>-<side>-<panel>.png into dir.
PreviewFiles writeCardPreviews(const Card& card, const std::string& dir);

} // namespace kelvo::preview
