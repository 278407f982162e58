#include "Printer/PrinterQ452.h"

#include "Command/CmdHandler.h"
#include "Log/log4z.h"
#include "Ribbon/RbnType.h"

// The card-type command brackets the card: mode 0 before the first panel,
// mode 1 after the eject.
bool PrinterQ452::PrintSimplex()
{
    const bool b = m_jobInfo.Bidirection();
    if (!wrFeedCard(b, SEND_CARD_FEED))
        return false;
    if (!wrCardType(m_jobInfo.CardType(), 0, b))
        return false;
    if (IsValid(m_pRbnType[FRONT].get())) {
        LOGFMTD("Ribbon front is valid");
        if (!m_pRbnType[FRONT]->SendOnePage())
            return false;
        if (!wrTransfer(b))
            return false;
    }
    if (!wrOutCard(b))
        return false;
    return wrCardType(m_jobInfo.CardType(), 1, b);
}

bool PrinterQ452::PrintDuplexNormal()
{
    const bool b = m_jobInfo.Bidirection();
    if (!wrFeedCard(b, SEND_CARD_FEED))
        return false;
    if (!wrCardType(m_jobInfo.CardType(), 0, b))
        return false;
    if (IsValid(m_pRbnType[FRONT].get())) {
        LOGFMTD("Ribbon front is valid");
        if (!SendSide(m_pRbnType[FRONT].get(), FRONT))
            return false;
        if (!wrTransfer(b))
            return false;
    }
    if (IsValid(m_pRbnType[BACK].get())) {
        LOGFMTD("Ribbon back is valid");
        if (!wrReverseCard(b))
            return false;
        if (!SendSide(m_pRbnType[BACK].get(), BACK))
            return false;
        if (!wrTransfer(b))
            return false;
    }
    if (!wrOutCard(b))
        return false;
    return wrCardType(m_jobInfo.CardType(), 1, b);
}
