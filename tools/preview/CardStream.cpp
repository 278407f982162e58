/*
 * Groups the flat command list of a decoded stream into cards, sides and panels, and describes
 * them in text. cardRanges marks where each card starts and ends; buildCard then guesses the model
 * from that range, sets the matching size and walks the commands again to place the panels, whose
 * row order and fineness depend on both. listingWithCards finds a card's place by its lastOffset,
 * so it needs the cards that splitCards made from the same decoded stream.
 */
#include "CardStream.h"

#include "Job/JobEnums.h"

namespace kelvo::preview {

namespace {

using decode::Command;
using decode::Op;

// A card's commands: from its feed (or its first command) to its eject, with
// the card type command that closes a Q452 card after the eject.
struct Range {
    size_t first = 0;
    // Included in the range, so splitCards takes last - first + 1 commands.
    size_t last = 0;
    bool complete = false;
};

// Feed, panel, eject, card type gives one complete range from 0 to 3; a panel after that opens a
// second one, which stays incomplete until an eject.
std::vector<Range> cardRanges(const std::vector<const Command*>& commands)
{
    std::vector<Range> ranges;
    bool open = false;
    for (size_t i = 0; i < commands.size(); ++i) {
        const Op op = commands[i]->op;
        // A status query between two cards must not open a card of its own. One sent within a card
        // still lies inside the range, and buildCard passes over it.
        if (op == Op::StatusQuery)
            continue;
        if (op == Op::CardType && !open && !ranges.empty()) {
            ranges.back().last = i;
            continue;
        }
        // A feed starts a new card even while one is open, and the earlier card then stays
        // incomplete. Other commands open one only when none is open, so a stream starting in
        // mid-card still yields a card.
        if (op == Op::FeedCard || !open) {
            ranges.push_back({i, i, false});
            open = true;
        }
        ranges.back().last = i;
        if (op == Op::OutCard || op == Op::RWCardOut) {
            ranges.back().complete = true;
            open = false;
        }
    }
    return ranges;
}

// Each model sends commands that no other model sends.
Model guessModel(std::span<const Command* const> commands)
{
    bool k210rw = false, vu5820 = false, q452 = false;
    for (const Command* cmd : commands) {
        switch (cmd->op) {
        case Op::RWCardInput:
        case Op::RWCardOutput:
        case Op::RWSerialStart:
        case Op::RWSetCardSurface:
        case Op::RWCardOut:
        case Op::RWImage:
        case Op::RWEraseImage: k210rw = true; break;
        case Op::RWEnter:
        case Op::RWLeave: vu5820 = true; break;
        case Op::CardType:
        case Op::Transfer: q452 = true; break;
        case Op::Panel:
            // The or keeps an earlier finding when a later panel is an ordinary colour one.
            vu5820 = vu5820 || cmd->name == "WrBitMap" || cmd->name == "ErBitMap";
            break;
        default: break;
        }
    }
    // If marks of several models turn up, K210RW wins over VU5820 and VU5820 over Q452. K210C has
    // no mark of its own and is what remains.
    if (k210rw)
        return Model::K210RW;
    if (vu5820)
        return Model::VU5820;
    return q452 ? Model::Q452 : Model::K210C;
}

void setGeometry(Card& card)
{
    // Sizes are in dots at the given dpi: 1016 rows at 300 dpi make about 3.39 inches.
    switch (card.model) {
    case Model::K210RW: card.width = 648, card.height = 1016, card.dpi = 300; return;
    case Model::Q452: card.width = 1324, card.height = 2112, card.dpi = 600; return;
    case Model::K210C:
    case Model::VU5820: card.width = 656, card.height = 1016, card.dpi = 300; return;
    }
}

// Names must match exactly, case included, so "OverCort" has to stay spelt this way for overlays
// to be recognised.
PanelKind kindOf(const std::string& name)
{
    // clang-format off
    static const struct {
        const char* name;
        PanelKind kind;
    } kNames[] = {
        {"Yellow", PanelKind::Yellow},   {"Magenta", PanelKind::Magenta},
        {"Cyan", PanelKind::Cyan},       {"Black", PanelKind::Black},
        {"OverCort", PanelKind::Overlay}, {"WrBitMap", PanelKind::RWPrint},
        {"ErBitMap", PanelKind::RWErase},
    };
    // clang-format on
    for (const auto& entry : kNames)
        if (name == entry.name)
            return entry.kind;
    return PanelKind::Other;
}

// Rows the dpi mode of an area command puts into one card row.
unsigned rowsPerDot(int dpi)
{
    switch (dpi) {
    case DPI_300_600: return 2;
    case DPI_300_1200: return 4;
    }
    return 1;
}

// The panel areas sent before the panels: their dpi modes say how fine the
// panels are along the card.
struct AreaModes {
    // These hold until an area command changes them, so a panel without one counts as one row per
    // card row.
    int ymc = DPI_300_300;
    int k = DPI_300_300;
    int overlay = DPI_300_300;

    int of(PanelKind kind) const
    {
        switch (kind) {
        case PanelKind::Yellow:
        case PanelKind::Magenta:
        case PanelKind::Cyan: return ymc;
        case PanelKind::Black: return k;
        case PanelKind::Overlay: return overlay;
        default: return DPI_300_300;
        }
    }
};

Panel panelOf(const Command& cmd, const Card& card, const AreaModes& areas)
{
    Panel panel;
    panel.name = cmd.name;
    panel.offset = cmd.offset;
    panel.data = cmd.data;
    panel.kind = kindOf(cmd.name);
    panel.width = cmd.width;
    panel.height = cmd.height;
    panel.top = cmd.top;
    panel.bits = panel.kind == PanelKind::RWPrint || panel.kind == PanelKind::RWErase;
    // The colour printers send their 8-bit panels from the lowest row up,
    // except the Q452; the rewritable images always start at the top row.
    panel.bottomUp = !panel.bits && card.model != Model::Q452;
    // The mode in force when the panel arrives is the one that counts, so an area command affects
    // only the panels after it.
    panel.rowsPerCardRow = panel.bits ? 1 : rowsPerDot(areas.of(panel.kind));
    // A whole panel several card heights high is that much finer along the
    // card, whatever its area command said (the 300 x 900 black panel).
    if (panel.top == 0 && panel.height > card.height && panel.height % card.height == 0)
        panel.rowsPerCardRow = panel.height / card.height;
    return panel;
}

// The rewritable images of the K210RW carry no size: they cover the card.
Panel rewritableImageOf(const Command& cmd, const Card& card)
{
    Panel panel;
    panel.name = decode::opName(cmd.op);
    panel.offset = cmd.offset;
    panel.data = cmd.data;
    panel.kind = cmd.op == Op::RWImage ? PanelKind::RWPrint : PanelKind::RWErase;
    // Taken from the card, so setGeometry must have run before.
    panel.width = card.width;
    panel.height = card.height;
    panel.bits = true;
    return panel;
}

// commands must not be empty, since front() is read; each range from cardRanges holds at least
// one. number, complete and lastOffset are left for splitCards to fill in.
Card buildCard(std::span<const Command* const> commands, const Command* partial)
{
    Card card;
    card.offset = commands.front()->offset;
    // The whole range is searched before a panel is built, because the telling command may come
    // after the panels, like the card type that follows a Q452 eject.
    card.model = guessModel(commands);
    setGeometry(card);
    card.sides.emplace_back();
    // Lives as long as the card: modes set for the front still hold after ReverseCard, while the
    // next card starts from the defaults.
    AreaModes areas;
    for (const Command* cmd : commands) {
        switch (cmd->op) {
        case Op::ReverseCard: card.sides.emplace_back(); break;
        case Op::SetYMC: areas.ymc = cmd->dpi; break;
        case Op::SetK: areas.k = cmd->dpi; break;
        case Op::SetO: areas.overlay = cmd->dpi; break;
        case Op::RWCardType: card.rwCardType = cmd->name; break;
        case Op::Panel:
            card.sides.back().panels.push_back(panelOf(*cmd, card, areas));
            // Compared by address, as splitCards puts this very pointer into the list; when there
            // is no partial command it is null and matches nothing.
            card.sides.back().panels.back().cut = cmd == partial;
            break;
        case Op::RWImage:
        case Op::RWEraseImage:
            card.sides.back().panels.push_back(rewritableImageOf(*cmd, card));
            card.sides.back().panels.back().cut = cmd == partial;
            break;
        default: break;
        }
    }
    return card;
}

const char* shortName(const Panel& panel)
{
    switch (panel.kind) {
    case PanelKind::Yellow: return "Y";
    case PanelKind::Magenta: return "M";
    case PanelKind::Cyan: return "C";
    case PanelKind::Black: return "K";
    case PanelKind::Overlay: return "O";
    case PanelKind::RWPrint: return "print";
    case PanelKind::RWErase: return "erase";
    case PanelKind::Other: break;
    }
    // Points into the panel's own string, so it is valid only while the panel exists unchanged.
    return panel.name.c_str();
}

} // namespace

unsigned Panel::rowsReceived() const
{
    // Counts whole rows: with 656 bytes a row, 2000 bytes are 3 rows. The zero test avoids
    // dividing by zero, and data beyond the announced height is ignored.
    const size_t rows = rowBytes() == 0 ? 0 : data.size() / rowBytes();
    return static_cast<unsigned>(std::min<size_t>(rows, height));
}

const char* modelName(Model model)
{
    switch (model) {
    case Model::K210C: return "K210C";
    case Model::K210RW: return "K210RW";
    case Model::Q452: return "Q452";
    case Model::VU5820: return "VU5820";
    }
    return "?";
}

std::vector<Card> splitCards(const decode::Decoded& decoded)
{
    std::vector<const Command*> commands;
    for (const Command& cmd : decoded.commands)
        commands.push_back(&cmd);
    // Goes last because the stream broke off inside it. The list points into decoded, which must
    // stay unchanged while the cards are built.
    const Command* partial = decoded.partial ? &*decoded.partial : nullptr;
    if (partial)
        commands.push_back(partial);

    std::vector<Card> cards;
    for (const Range& range : cardRanges(commands)) {
        std::span<const Command* const> span(commands.data() + range.first,
                                             range.last - range.first + 1);
        cards.push_back(buildCard(span, partial));
        cards.back().number = static_cast<int>(cards.size());
        cards.back().complete = range.complete;
        cards.back().lastOffset = commands[range.last]->offset;
    }
    return cards;
}

std::string cardSummary(const Card& card)
{
    // A finished card reads like "Card 1: K210C, 2 sides; front: Y M C K O; back: K".
    std::string line = "Card " + std::to_string(card.number) + ": " + modelName(card.model) + ", " +
                       std::to_string(card.sides.size()) +
                       (card.sides.size() == 1 ? " side" : " sides");
    for (size_t s = 0; s < card.sides.size(); ++s) {
        line += s == 0 ? "; front:" : s == 1 ? "; back:" : "; side " + std::to_string(s + 1) + ":";
        if (card.sides[s].panels.empty())
            line += " blank";
        for (const Panel& panel : card.sides[s].panels) {
            line += " ";
            line += shortName(panel);
            if (panel.cut)
                line += "(cut at row " + std::to_string(panel.rowsReceived()) + ")";
        }
    }
    if (!card.complete)
        line += "; incomplete";
    return line;
}

std::string listingWithCards(const decode::Decoded& decoded, const std::vector<Card>& cards,
                             const decode::ListingOptions& options)
{
    std::string listing;
    size_t next = 0;
    for (const Command& cmd : decoded.commands) {
        listing += decode::formatCommand(cmd, options) + "\n";
        // next only moves forward, so the cards must be in stream order.
        for (; next < cards.size() && cards[next].lastOffset == cmd.offset; ++next)
            listing += "== " + cardSummary(cards[next]) + "\n";
    }
    // A card that ends in the partial command finds no match above, since that command is not in
    // decoded.commands; its summary is added here.
    for (; next < cards.size(); ++next)
        listing += "== " + cardSummary(cards[next]) + "\n";
    return listing;
}

} // namespace kelvo::preview
