/*
 * Sends a card as a chain of commands from feed to eject, in which the first failure stops
 * everything after it.
 */
#include "Printer/PrinterK210C.h"

#include "Command/CmdHandler.h"
#include "Log/log4z.h"
#include "Ribbon/RbnType.h"

bool PrinterK210C::PrintSimplex()
{
    const bool b = m_jobInfo.Bidirection();
    return wrFeedCard(b, SEND_CARD_FEED) && SendCardIfValid(m_pRbnType[FRONT].get()) &&
           wrOutCard(b);
}

// The card is turned only when its back carries ink.
bool PrinterK210C::PrintDuplexNormal()
{
    const bool b = m_jobInfo.Bidirection();
    if (!wrFeedCard(b, SEND_CARD_FEED) || !SendSideIfValid(m_pRbnType[FRONT].get(), FRONT))
        return false;
    RbnType* back = m_pRbnType[BACK].get();
    LOGFMTD("m_pRbnType[BACK] is %p", static_cast<void*>(back));
    // A missing or inkless back goes straight to the eject; a failed turn or send skips it.
    return (!IsValid(back) || (wrReverseCard(b) && SendSide(back, BACK))) && wrOutCard(b);
}
