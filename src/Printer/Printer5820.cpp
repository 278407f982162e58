#include "Printer/Printer5820.h"

#include <algorithm>
#include <memory>

#include "Command/CmdHandler.h"
#include "Image/ximage.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"
#include "Ribbon/RbnRW2.h"

namespace {

// Anything below white on a page is colour to print.
bool PageHasColour(const xImage& page)
{
    const unsigned char* bits = page.GetBits();
    return bits != nullptr && std::any_of(bits, bits + page.GetDataSize(),
                                          [](unsigned char value) { return value != 255; });
}

} // namespace

bool Printer5820::SetRibbon(xImage* page)
{
    const int side = m_jobInfo.Side();

    // The rewritable part is built from its own copy of the page.
    auto copy = std::make_unique<xImage>();
    if (!page->CopyTo(copy.get(), true) || copy->IsEmpty())
        return RefuseUnscaled();
    auto rewritable = std::make_unique<RbnRW2>(m_jobInfo, copy.release());
    rewritable->SetJobInfo(m_jobInfo);
    rewritable->CreatePage();
    if (!rewritable->Built())
        return RefuseUnscaled();
    if (!rewritable->ImagesFitPanel())
        return false;
    m_pRbnType2[side] = std::move(rewritable);

    // No colour within the margin around the rewritable area. The mask is
    // made at the size of the page it clears, whatever the panel resolution;
    // a mask that cannot clear the page would let colour print over the
    // rewritable area, so the side is refused.
    xImage mask;
    std::string path = m_jobInfo.ConfigFolder() + RbnRW::GetEraseMask(m_jobInfo.RWErasing());
    RbnRW2::LoadAndFormatMask(path.c_str(), &mask, static_cast<int>(page->GetWidth()),
                              static_cast<int>(page->GetHeight()),
                              m_jobInfo.VU5820HorOffsetOfErasable(),
                              m_jobInfo.VU5820VerOffsetOfErasable(),
                              RowOrderOf(m_jobInfo.Model(), CardPicture::RewritableArea));
    const bool hadColour = PageHasColour(*page);
    if (!page->CombiMask(&mask, m_jobInfo.VU5820MarginOfNonErasable(), 255))
        return RefuseMask(path, mask, *page);
    WarnIfColourIsLost(hadColour && !PageHasColour(*page), path);
    // Only now, with the rewritable copy taken and the page cleared in the
    // rendered order, does the page take the colour panels' order.
    const ModelRow& model = m_jobInfo.Model();
    if (!ToRowOrder(*page, RowOrderOf(model, CardPicture::RenderedPage),
                    RowOrderOf(model, CardPicture::ColourPanels)))
        return RefuseUnscaled();

    std::unique_ptr<RbnType> colour = CreateRibbon(page);
    if (!colour)
        return false;
    if (!BuildRibbon(*colour))
        return false;
    // The overlay is cleared with the same mask. That fails only when memory
    // runs out, and the colour page is already clear of the rewritable area.
    try {
        colour->CombiMask(&mask);
    } catch (...) {
        colour->ReleasePage();
        throw;
    }
    m_pRbnType[side] = std::move(colour);
    return true;
}

// An erase pattern whose rewritable area covers the whole colour part of a side
// leaves it blank: a setting mistake the administrator should hear of.
void Printer5820::WarnIfColourIsLost(bool lost, const std::string& maskPath) const
{
    const int area =
        m_jobInfo.Side() == FRONT ? m_jobInfo.VU5820PrintArea() : m_jobInfo.VU5820PrintAreaB();
    if (!lost || !HasColour(area))
        return;
    const char* side = m_jobInfo.Side() == FRONT ? "front" : "back";
    LOGFMTW("Erase pattern %s leaves no colour area on the %s side", maskPath.c_str(), side);
    spoolerWarning("The erase pattern %s leaves no colour area on the %s side: its colour is not "
                   "printed",
                   maskPath.c_str(), side);
}

// A copy, flip or scaling of the side failed (memory ran out): the page is
// refused rather than printed in the wrong place or size.
bool Printer5820::RefuseUnscaled() const
{
    LOGFMTE("The side of page %d could not be copied, flipped or scaled", m_jobInfo.CurrentPage());
    spoolerError("Page %d was not printed: it could not be scaled to the printer's panels (not "
                 "enough memory)",
                 m_jobInfo.CurrentPage());
    return false;
}

bool Printer5820::RefuseMask(const std::string& path, const xImage& mask, const xImage& page) const
{
    LOGFMTE("Rewritable-area mask %s (%ux%u) cannot be combined with the page (%ux%u)",
            path.c_str(), mask.GetWidth(), mask.GetHeight(), page.GetWidth(), page.GetHeight());
    spoolerError("Page %d was not printed: the rewritable area could not be kept free of colour",
                 m_jobInfo.CurrentPage());
    return false;
}

// Settings of the rewritable part, sent between the enter and leave commands;
// their results are not used.
void Printer5820::PrintSettings()
{
    const bool b = m_jobInfo.Bidirection();
    wrRWEnter(b);
    wRWCardType(m_jobInfo.RWCardType());
    wRWPrintTemperature(static_cast<unsigned char>(m_jobInfo.RWPrtTemp()));
    // The contrast command carries the print temperature again.
    wRWContrast(static_cast<unsigned char>(m_jobInfo.RWPrtTemp()));
    wRWPrintSpeed(static_cast<unsigned char>(m_jobInfo.RWSpeed()));
    wRWErasingTemperature(static_cast<unsigned char>(m_jobInfo.RWEraseTemp()));
    wrRWLeave(b);
}

bool Printer5820::PrintK210C() { return SendCardIfValid(m_pRbnType[FRONT].get()); }

bool Printer5820::PrintRW()
{
    PrintSettings();
    return m_pRbnType2[FRONT]->SendOnePage();
}

bool Printer5820::PrintK210CFront()
{
    if (!SendSideIfValid(m_pRbnType[FRONT].get(), FRONT))
        return false;
    LOGFMTD("m_pRbnType[BACK] is %p", static_cast<void*>(m_pRbnType[BACK].get()));
    return true;
}

bool Printer5820::PrintRWFront()
{
    PrintSettings();
    if (!SendSide(m_pRbnType2[FRONT].get(), FRONT))
        return false;
    LOGFMTD("m_pRbnType2[BACK] is %p", static_cast<void*>(m_pRbnType2[BACK].get()));
    return true;
}

bool Printer5820::PrintK210CBack() { return SendSideIfValid(m_pRbnType[BACK].get(), BACK); }

bool Printer5820::PrintRWBack()
{
    PrintSettings();
    return SendSide(m_pRbnType2[BACK].get(), BACK);
}

bool Printer5820::PrintSimplex()
{
    const bool b = m_jobInfo.Bidirection();
    const int area = m_jobInfo.VU5820PrintArea();
    return wrFeedCard(b, SEND_CARD_FEED) && (!HasColour(area) || PrintK210C()) &&
           (!HasRewritable(area) || PrintRW()) && wrOutCard(b);
}

// The card is turned whatever its back holds.
bool Printer5820::PrintDuplexNormal()
{
    const bool b = m_jobInfo.Bidirection();
    const int front = m_jobInfo.VU5820PrintArea();
    const int back = m_jobInfo.VU5820PrintAreaB();
    return wrFeedCard(b, SEND_CARD_FEED) && (!HasColour(front) || PrintK210CFront()) &&
           (!HasRewritable(front) || PrintRWFront()) && wrReverseCard(b) &&
           (!HasColour(back) || PrintK210CBack()) && (!HasRewritable(back) || PrintRWBack()) &&
           wrOutCard(b);
}
