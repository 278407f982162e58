#include "Printer/PrinterK210C.h"

#include "Command/CmdHandler.h"
#include "Log/log4z.h"
#include "Ribbon/RbnType.h"

bool PrinterK210C::PrintSimplex()
{
    const bool b = m_jobInfo.Bidirection();
    if (!wrFeedCard(b, SEND_CARD_FEED))
        return false;
    if (IsValid(m_pRbnType[FRONT].get()) && !m_pRbnType[FRONT]->SendOnePage())
        return false;
    return wrOutCard(b);
}

// The card is turned only when its back carries ink.
bool PrinterK210C::PrintDuplexNormal()
{
    const bool b = m_jobInfo.Bidirection();
    if (!wrFeedCard(b, SEND_CARD_FEED))
        return false;
    if (IsValid(m_pRbnType[FRONT].get()) && !SendSide(m_pRbnType[FRONT].get(), FRONT))
        return false;
    LOGFMTD("m_pRbnType[BACK] is %p", static_cast<void*>(m_pRbnType[BACK].get()));
    if (IsValid(m_pRbnType[BACK].get())) {
        if (!wrReverseCard(b))
            return false;
        if (!SendSide(m_pRbnType[BACK].get(), BACK))
            return false;
    }
    return wrOutCard(b);
}
