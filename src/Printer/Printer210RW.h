#pragma once
// K210RW: rewritable-card printer. It cannot turn a card and never answers.

#include "Printer/CardPrinter.h"

class Printer210RW : public CardPrinter {
public:
    using CardPrinter::CardPrinter;
    // Refuses a side whose images do not fit the panel before any command
    // of its card goes out.
    bool SetRibbon(xImage* page) override;
    bool PrintSimplex() override;
    bool PrintDuplexNormal() override;
    void PrintSettings();
};
