#pragma once
// Q452: 600 dpi colour printer that transfers every printed side to the card.

#include "Printer/CardPrinter.h"

class PrinterQ452 : public CardPrinter {
public:
    using CardPrinter::CardPrinter;
    bool PrintSimplex() override;
    bool PrintDuplexNormal() override;

private:
    // A side with ink and its transfer; the back is turned to first.
    bool TransferFront(bool oneSided);
    bool TransferBack();
};
