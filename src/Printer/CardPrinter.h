#pragma once
// A card printer gathers the ribbons of one card, one per printed side, and
// sends the card when its last side has arrived. Each model supplies its
// command sequence for one- and two-sided cards.

#include <memory>

#include "Job/JobInfo.h"

#include "Ribbon/RbnType.h"

class xImage;

class CardPrinter {
public:
    explicit CardPrinter(const JobInfo& job);
    virtual ~CardPrinter();
    CardPrinter(const CardPrinter&) = delete;
    CardPrinter& operator=(const CardPrinter&) = delete;

    void SetJobInfo(const JobInfo& job);

    // Sends the card when this page completes one.
    virtual bool Print();
    virtual bool PrintSimplex() = 0;
    virtual bool PrintDuplex();
    virtual bool PrintBackToFront();
    virtual bool PrintDuplexNormal();
    // Builds the ribbon of the current side. True when the printer has taken
    // the page (it owns it then); false leaves the page with the caller.
    virtual bool SetRibbon(xImage* page);

protected:
    // The ribbon kind for the page, owning the page; null when none matches.
    std::unique_ptr<RbnType> CreateRibbon(xImage* page);
    // Sends a side of a card: its first part on the front, its second part on
    // the back when the job splits the panels over the two sides.
    bool SendSide(RbnType* ribbon, int side);
    bool IsValid(RbnType* ribbon) const;
    // The same, only for a side that carries ink: a side without ink is
    // skipped, which is no failure. SendCardIfValid sends the one side of a
    // one-sided card, SendSideIfValid a side of a two-sided one.
    bool SendCardIfValid(RbnType* ribbon);
    bool SendSideIfValid(RbnType* ribbon, int side);
    // Builds the panels of a ribbon that holds the page. When it cannot (or
    // memory runs out on the way) the ribbon gives the page back, so that
    // the caller keeps what SetRibbon did not take.
    bool BuildRibbon(RbnType& ribbon) const;
    // A side that CreatePage could not scale: the ribbon gives the page back
    // and the spooler hears why the page is missing. Always false.
    bool RefuseUnbuilt(RbnType& ribbon) const;

    JobInfo m_jobInfo;
    // The ribbon of each side; on the VU5820 a second one for its rewritable part.
    std::unique_ptr<RbnType> m_pRbnType[2];
    std::unique_ptr<RbnType> m_pRbnType2[2];
};
