#pragma once
// K210RW: rewritable-card printer. It cannot turn a card and never answers.

#include "Printer/CardPrinter.h"

class Printer210RW : public CardPrinter {
public:
    using CardPrinter::CardPrinter;
    bool PrintSimplex() override;
    bool PrintDuplexNormal() override;
    void PrintSettings();
};
