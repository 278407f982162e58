#pragma once
// K210C: colour card printer laying Y, M, C, K and overlay panels.

#include "Printer/CardPrinter.h"

class PrinterK210C : public CardPrinter {
public:
    using CardPrinter::CardPrinter;
    bool PrintSimplex() override;
    bool PrintDuplexNormal() override;
};
