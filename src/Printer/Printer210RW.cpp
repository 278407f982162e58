#include "Printer/Printer210RW.h"

#include "Command/CmdHandler.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Ribbon/RbnType.h"

// The printer takes its settings as they come; their results are not used.
void Printer210RW::PrintSettings()
{
    wRWCardType(m_jobInfo.RWCardType());
    wRWCardInput(m_jobInfo.RWCardInput());
    wRWCardOutput(m_jobInfo.RWCardOutput());
    wRWPrintTemperature(static_cast<unsigned char>(m_jobInfo.RWPrtTemp()));
    // The contrast command carries the print temperature: there is no contrast setting.
    wRWContrast(static_cast<unsigned char>(m_jobInfo.RWPrtTemp()));
    wRWPrintSpeed(static_cast<unsigned char>(m_jobInfo.RWSpeed()));
    wRWErasingTemperature(static_cast<unsigned char>(m_jobInfo.RWEraseTemp()));
    wRWSerialStart();
    wRWSetCardSurface();
}

bool Printer210RW::PrintSimplex()
{
    PrintSettings();
    if (!m_pRbnType[FRONT]->SendOnePage())
        return false;
    return wRWCardOut();
}

// The printer cannot turn a card: a two-sided card is not printed.
bool Printer210RW::PrintDuplexNormal()
{
    LOGFMTE("Two-sided printing is not available on the K210RW: card %d was not printed",
            m_jobInfo.CurrentPage() / 2);
    spoolerError("Two-sided printing is not available on the K210RW: card %d was not printed",
                 m_jobInfo.CurrentPage() / 2);
    return true;
}
