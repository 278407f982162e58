#include "Ribbon/RbnYMCKO.h"

#include <cstring>

#include "Command/CmdHandler.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"

namespace {

// The overlay panel always covers the whole card at 300 dpi.
constexpr unsigned int kOverlayWidth = 656;
constexpr unsigned int kOverlayHeight = 1016;
constexpr unsigned char kOverlayInk = 200;

} // namespace

bool RbnYMCKO::CombiMask(xImage* mask)
{
    if (mask != nullptr &&
        (mask->GetWidth() != kOverlayWidth || mask->GetHeight() != kOverlayHeight))
        mask->Resample(kOverlayWidth, kOverlayHeight, FILTER_BOX);
    bool combined = m_xImageO.CombiMask(mask, m_jobInfo.VU5820MarginOfNonErasable(), 0);
    if (!combined)
        LOGFMTW("Overlay not cleared over the rewritable area: the mask (%ux%u at %u bits per "
                "pixel) does not fit the %ux%u overlay",
                mask != nullptr ? mask->GetWidth() : 0, mask != nullptr ? mask->GetHeight() : 0,
                mask != nullptr ? mask->GetBpp() : 0, m_xImageO.GetWidth(), m_xImageO.GetHeight());
    // The overlay was cleared in the mask's row order and goes out in its own.
    const int printer = m_jobInfo.Printer();
    ToRowOrder(m_xImageO, RowOrderOf(printer, CardPicture::RewritableArea),
               RowOrderOf(printer, CardPicture::Overlay));
    return combined;
}

bool RbnYMCKO::SendOnePage()
{
    if (m_jobInfo.IsMonoPrint())
        return PrintK() && PrintO();
    return PrintYMC() && PrintK() && PrintO();
}

bool RbnYMCKO::SendSplitFirstPart() { return PrintYMC() && PrintO(); }

bool RbnYMCKO::SendSplitSecondPart() { return PrintK(); }

void RbnYMCKO::CreateNormalPage()
{
    SeparateColourPage();
    CreateOverlay();
}

void RbnYMCKO::CreateMonoPage()
{
    RbnType::CreateMonoPage();
    CreateOverlay();
}

bool RbnYMCKO::PrintO()
{
    bool bidi = m_jobInfo.Bidirection();
    if (!m_jobInfo.Model().overlay)
        return true;
    if (!wrSetO(0, 0, kOverlayWidth, kOverlayHeight, DPI_300_300, bidi))
        return false;
    return wrColor("OverCort", kOverlayWidth, kOverlayHeight, 0, m_jobInfo.Ribbon(),
                   m_xImageO.GetBits(), m_xImageO.GetDataSize(), bidi, PRINT_TYPE_NORMAL,
                   PRINT_SIDE_NORMAL);
}

void RbnYMCKO::CreateOverlay()
{
    // A model that never receives the overlay panel (PrintO sends nothing
    // there) gets no plane.
    if (!m_jobInfo.Model().overlay)
        return;
    if (m_xImageO.Create(kOverlayWidth, kOverlayHeight, 8))
        std::memset(m_xImageO.GetBits(), kOverlayInk, m_xImageO.GetDataSize());
}
