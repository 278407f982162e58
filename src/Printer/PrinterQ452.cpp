#include "Printer/PrinterQ452.h"

#include "Command/CmdHandler.h"
#include "Log/log4z.h"
#include "Ribbon/RbnType.h"

// The card-type command brackets the card: mode 0 before the first panel,
// mode 1 after the eject.
bool PrinterQ452::PrintSimplex()
{
    const bool b = m_jobInfo.Bidirection();
    return wrFeedCard(b, SEND_CARD_FEED) && wrCardType(m_jobInfo.CardType(), 0, b) &&
           TransferFront(true) && wrOutCard(b) && wrCardType(m_jobInfo.CardType(), 1, b);
}

bool PrinterQ452::PrintDuplexNormal()
{
    const bool b = m_jobInfo.Bidirection();
    return wrFeedCard(b, SEND_CARD_FEED) && wrCardType(m_jobInfo.CardType(), 0, b) &&
           TransferFront(false) && TransferBack() && wrOutCard(b) &&
           wrCardType(m_jobInfo.CardType(), 1, b);
}

// Every side with ink is followed by its own transfer; a side without ink gets
// neither panels nor transfer.
bool PrinterQ452::TransferFront(bool oneSided)
{
    RbnType* front = m_pRbnType[FRONT].get();
    if (!IsValid(front))
        return true;
    LOGFMTD("Ribbon front is valid");
    const bool b = m_jobInfo.Bidirection();
    const bool sent = oneSided ? front->SendOnePage() : SendSide(front, FRONT);
    return sent && wrTransfer(b);
}

bool PrinterQ452::TransferBack()
{
    RbnType* back = m_pRbnType[BACK].get();
    if (!IsValid(back))
        return true;
    LOGFMTD("Ribbon back is valid");
    const bool b = m_jobInfo.Bidirection();
    return wrReverseCard(b) && SendSide(back, BACK) && wrTransfer(b);
}
