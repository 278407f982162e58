#pragma once
// Groups the decoded commands of a stream into cards and card sides, with the
// panels each side receives and where each panel lies on the card.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "Listing.h"
#include "StreamDecoder.h"

namespace kelvo::preview {

// The printer model, guessed from the commands of a card. The decoder, the
// previews and the emulator keep their own card sizes, row orders, image
// sizes and status fields (here, in StreamDecoder.h and StatusAnswer.h) on
// purpose: read from the printer's side and not from the model table or the
// builders, they catch a fault there instead of repeating it.
enum class Model { K210C, K210RW, Q452, VU5820 };
const char* modelName(Model model);

enum class PanelKind { Yellow, Magenta, Cyan, Black, Overlay, RWPrint, RWErase, Other };

struct Panel {
    PanelKind kind = PanelKind::Other;
    std::string name;            // as the stream names it ("Yellow", "RWImage")
    size_t offset = 0;           // of its command in the stream
    unsigned width = 0;          // dots per row
    unsigned height = 0;         // rows, as announced
    unsigned top = 0;            // first row, in panel rows from the card top
    unsigned rowsPerCardRow = 1; // more than 1 where the panel is finer along the card
    bool bits = false;           // packed 1-bit rows (rewritable images), else one byte per dot
    bool bottomUp = false;       // the first row sent is the band's lowest row
    bool cut = false;            // the stream ended inside its data
    std::span<const unsigned char> data; // the bytes that arrived

    size_t rowBytes() const { return bits ? (width + 7) / 8 : width; }
    unsigned rowsReceived() const;
};

struct Side {
    std::vector<Panel> panels;
};

struct Card {
    int number = 0; // 1 for the first card of the stream
    Model model = Model::K210C;
    unsigned width = 0;  // the card in dots, across at the panel resolution
    unsigned height = 0; // and along it
    unsigned dpi = 300;
    std::string rwCardType;  // rewritable card type name, if sent
    std::vector<Side> sides; // front, then back
    bool complete = false;   // the card was ejected within the stream
    size_t offset = 0;       // of its first command
    size_t lastOffset = 0;   // of its last command
};

// Cards in stream order. A card the stream (or a decode error) cuts short is
// the last one and is not complete; a panel cut short is kept with the rows
// that arrived.
std::vector<Card> splitCards(const decode::Decoded& decoded);

// One line, e.g. "Card 1: K210C, 2 sides; front: Y M C K O; back: K".
std::string cardSummary(const Card& card);

// The listing of the commands with each card's summary ("== Card 1: ...")
// after its last command; a card the stream cuts short is summed up last.
std::string listingWithCards(const decode::Decoded& decoded, const std::vector<Card>& cards,
                             const decode::ListingOptions& options = {});

} // namespace kelvo::preview
