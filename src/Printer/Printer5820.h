#pragma once
// VU5820: rewritable cards with a colour area. Every side gets a colour ribbon
// and a rewritable ribbon; the erase mask decides where colour may go.

#include <string>

#include "Printer/CardPrinter.h"

class Printer5820 : public CardPrinter {
public:
    using CardPrinter::CardPrinter;
    bool PrintSimplex() override;
    bool PrintDuplexNormal() override;
    bool SetRibbon(xImage* page) override;

    void PrintSettings();
    bool PrintK210C();
    bool PrintRW();
    bool PrintK210CFront();
    bool PrintRWFront();
    bool PrintK210CBack();
    bool PrintRWBack();

private:
    void WarnIfColourIsLost(bool lost, const std::string& maskPath) const;
    // Logs and reports a side whose page the rewritable-area mask cannot clear.
    bool RefuseMask(const std::string& path, const xImage& mask, const xImage& page) const;
    bool RefuseUnscaled() const;

    // What a side receives, by its print area setting.
    static bool HasColour(int area) { return area == 0 || area == 1; }
    static bool HasRewritable(int area) { return area == 0 || area == 2; }
};
