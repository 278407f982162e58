#include "Printer/CardPrinter.h"

#include "Log/log4z.h"
#include "Ribbon/RbnK.h"
#include "Ribbon/RbnRW.h"
#include "Ribbon/RbnYMCK.h"
#include "Ribbon/RbnYMCKHalf.h"
#include "Ribbon/RbnYMCKO.h"
#include "Ribbon/RbnYMCKOHalf.h"

CardPrinter::CardPrinter(const JobInfo& job) : m_jobInfo(job) {}

CardPrinter::~CardPrinter()
{
    if (m_pRbnType[FRONT] != nullptr) {
        LOGFMTD("Delete rbnType front");
        delete m_pRbnType[FRONT];
        m_pRbnType[FRONT] = nullptr;
    }
    if (m_pRbnType[BACK] != nullptr) {
        LOGFMTD("Delete rbnType back");
        delete m_pRbnType[BACK];
        m_pRbnType[BACK] = nullptr;
    }
    if (m_pRbnType2[FRONT] != nullptr) {
        LOGFMTD("Delete rbnType2 front");
        delete m_pRbnType2[FRONT];
        m_pRbnType2[FRONT] = nullptr;
    }
    if (m_pRbnType2[BACK] != nullptr) {
        delete m_pRbnType2[BACK];
        m_pRbnType2[BACK] = nullptr;
    }
}

void CardPrinter::SetJobInfo(const JobInfo& job)
{
    m_jobInfo = job;
}

RbnType* CardPrinter::CreateRibbon(xImage* page)
{
    if (m_jobInfo.Printer() == K210RW) {
        LOGFMTD("Create ribbon rw");
        return new RbnRW(m_jobInfo, page);
    }
    switch (m_jobInfo.Ribbon()) {
    case RBN_YMCK:
        LOGFMTD("Create ribbon ymck");
        return new RbnYMCK(m_jobInfo, page);
    case RBN_YMCK_HALF:
        LOGFMTD("Create ribbon ymck-half");
        return new RbnYMCKHalf(m_jobInfo, page);
    case RBN_YMCKO:
        LOGFMTD("Create ribbon ymcko");
        return new RbnYMCKO(m_jobInfo, page);
    case RBN_K:
        LOGFMTD("Create ribbon K-Only");
        return new RbnK(m_jobInfo, page);
    case RBN_YMCKO_HALF:
        LOGFMTD("Create ribbon ymcko-half");
        return new RbnYMCKOHalf(m_jobInfo, page);
    default:
        LOGFMTE("Create ribbon failed");
        return nullptr;
    }
}

bool CardPrinter::SetRibbon(xImage* page)
{
    RbnType* ribbon = CreateRibbon(page);
    if (ribbon == nullptr)
        return false;
    ribbon->SetJobInfo(m_jobInfo);
    ribbon->CreatePage();
    m_pRbnType[m_jobInfo.Side()] = ribbon;
    return true;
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

bool CardPrinter::PrintBackToFront()
{
    return true;
}

bool CardPrinter::PrintDuplexNormal()
{
    return true;
}

bool CardPrinter::SendSide(RbnType* ribbon, int side)
{
    if (!m_jobInfo.IsNeedSplit())
        return ribbon->SendOnePage();
    return side == FRONT ? ribbon->SendSplitFirstPart() : ribbon->SendSplitSecondPart();
}

bool CardPrinter::IsValid(RbnType* ribbon) const
{
    return ribbon != nullptr && ribbon->SideVaild();
}
