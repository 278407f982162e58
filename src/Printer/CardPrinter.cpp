/*
 * Builds one ribbon per card side and keeps it until the card can be sent. SetRibbon files each
 * ribbon under the side m_jobInfo names, and Print picks the one- or two-sided sequence from the
 * same settings, so m_jobInfo must describe the current page before either is called. The send
 * helpers at the end serve the derived printers, which put feed, turn and eject commands around
 * them.
 */
#include "Printer/CardPrinter.h"

#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Ribbon/RbnK.h"
#include "Ribbon/RbnRW.h"
#include "Ribbon/RbnYMCK.h"
#include "Ribbon/RbnYMCKHalf.h"
#include "Ribbon/RbnYMCKO.h"
#include "Ribbon/RbnYMCKOHalf.h"

CardPrinter::CardPrinter(const JobInfo& job) : m_jobInfo(job) {}

// Ribbons go in a fixed order, each taking its page image with it.
CardPrinter::~CardPrinter()
{
    if (m_pRbnType[FRONT]) {
        LOGFMTD("Delete rbnType front");
        m_pRbnType[FRONT].reset();
    }
    if (m_pRbnType[BACK]) {
        LOGFMTD("Delete rbnType back");
        m_pRbnType[BACK].reset();
    }
    if (m_pRbnType2[FRONT]) {
        LOGFMTD("Delete rbnType2 front");
        m_pRbnType2[FRONT].reset();
    }
    m_pRbnType2[BACK].reset();
}

void CardPrinter::SetJobInfo(const JobInfo& job) { m_jobInfo = job; }

std::unique_ptr<RbnType> CardPrinter::CreateRibbon(xImage* page)
{
    // The model is asked first: on a rewritable model the ribbon setting is never looked at, so
    // even an unknown value is not refused there.
    if (m_jobInfo.Model().ribbon == RibbonKind::Rewritable) {
        LOGFMTD("Create ribbon rw");
        return std::make_unique<RbnRW>(m_jobInfo, page);
    }
    switch (m_jobInfo.Ribbon()) {
    case RBN_YMCK: LOGFMTD("Create ribbon ymck"); return std::make_unique<RbnYMCK>(m_jobInfo, page);
    case RBN_YMCK_HALF:
        LOGFMTD("Create ribbon ymck-half");
        return std::make_unique<RbnYMCKHalf>(m_jobInfo, page);
    case RBN_YMCKO:
        LOGFMTD("Create ribbon ymcko");
        return std::make_unique<RbnYMCKO>(m_jobInfo, page);
    case RBN_K: LOGFMTD("Create ribbon K-Only"); return std::make_unique<RbnK>(m_jobInfo, page);
    case RBN_YMCKO_HALF:
        LOGFMTD("Create ribbon ymcko-half");
        return std::make_unique<RbnYMCKOHalf>(m_jobInfo, page);
    default:
        LOGFMTE("Create ribbon failed");
        spoolerError("The ribbon setting %d is not one this printer can print with: the card was "
                     "not printed",
                     m_jobInfo.Ribbon());
        // No ribbon was made, so the page is still the caller's.
        return nullptr;
    }
}

bool CardPrinter::SetRibbon(xImage* page)
{
    std::unique_ptr<RbnType> ribbon = CreateRibbon(page);
    if (!ribbon)
        return false;
    if (!BuildRibbon(*ribbon))
        return false;
    // Stored only once built. After a failure above, the ribbon has already given the page back,
    // so destroying it here leaves the caller's page alone.
    m_pRbnType[m_jobInfo.Side()] = std::move(ribbon);
    return true;
}

bool CardPrinter::BuildRibbon(RbnType& ribbon) const
{
    ribbon.SetJobInfo(m_jobInfo);
    try {
        ribbon.CreatePage();
    } catch (...) {
        // Memory ran out on the way: the caller, which refuses the page,
        // still owns it.
        ribbon.ReleasePage();
        throw;
    }
    // CreatePage reports a failed scaling through Built() and not by throwing, so both ways out
    // need their own release of the page.
    if (!ribbon.Built())
        return RefuseUnbuilt(ribbon);
    return true;
}

bool CardPrinter::RefuseUnbuilt(RbnType& ribbon) const
{
    // The caller keeps the page it handed over and releases it.
    ribbon.ReleasePage();
    spoolerError("Page %d was not printed: it could not be scaled to the printer's panels (not "
                 "enough memory)",
                 m_jobInfo.CurrentPage());
    return false;
}

bool CardPrinter::Print()
{
    if (m_jobInfo.IsSimplex()) {
        LOGFMTD("Print simplex");
        return PrintSimplex();
    }
    LOGFMTD("Print duplex");
    return PrintDuplex();
}

bool CardPrinter::PrintDuplex()
{
    // Page 1 stops here with its ribbon kept in the front slot; page 2 goes on and sends both
    // sides. True means that nothing failed, not that a card was printed.
    if (m_jobInfo.IsOddPage()) {
        // The front of a two-sided card waits for its back.
        LOGFMTD("Is odd page, do nothing.");
        return true;
    }
    if (m_jobInfo.IsBackToFront()) {
        LOGFMTD("Print back to front");
        return PrintBackToFront();
    }
    LOGFMTD("Print duplex normal");
    return PrintDuplexNormal();
}

bool CardPrinter::PrintBackToFront() { return true; }

bool CardPrinter::PrintDuplexNormal() { return true; }

bool CardPrinter::SendSide(RbnType* ribbon, int side)
{
    // Without a split each side sends its whole page and the side argument plays no part.
    if (!m_jobInfo.IsNeedSplit())
        return ribbon->SendOnePage();
    return side == FRONT ? ribbon->SendSplitFirstPart() : ribbon->SendSplitSecondPart();
}

bool CardPrinter::IsValid(RbnType* ribbon) const
{
    // The null test must come first: a side that was given no page has no ribbon to ask.
    return ribbon != nullptr && ribbon->SideVaild();
}

bool CardPrinter::SendCardIfValid(RbnType* ribbon)
{
    // A skipped side yields true, so callers can chain this with && and still reach the eject.
    return !IsValid(ribbon) || ribbon->SendOnePage();
}

bool CardPrinter::SendSideIfValid(RbnType* ribbon, int side)
{
    return !IsValid(ribbon) || SendSide(ribbon, side);
}
