#include "Printer/Printer210RW.h"

#include <memory>

#include "Command/CmdHandler.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Ribbon/RbnRW.h"

bool Printer210RW::SetRibbon(xImage* page)
{
    auto ribbon = std::make_unique<RbnRW>(m_jobInfo, page);
    if (!BuildRibbon(*ribbon))
        return false;
    if (!ribbon->ImagesFitPanel()) {
        // Refused: the caller keeps the page and releases it.
        ribbon->ReleasePage();
        return false;
    }
    m_pRbnType[m_jobInfo.Side()] = std::move(ribbon);
    return true;
}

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
