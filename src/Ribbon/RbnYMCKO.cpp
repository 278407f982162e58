/*
 * Builds an overlay plane beside the page's ink planes and sends it after them, except that a
 * split job sends it with the first part, before black. CreateNormalPage or CreateMonoPage must
 * fill m_xImageO first. CombiMask may then clear part of it, and PrintO sends what is left.
 */
#include "Ribbon/RbnYMCKO.h"

#include <cstring>

#include "Command/CmdHandler.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"

namespace {

constexpr unsigned char kOverlayInk = 200;

} // namespace

bool RbnYMCKO::CombiMask(xImage* mask)
{
    const std::optional<OverlayPanel>& overlay = m_jobInfo.Model().overlay;
    // Resizes the caller's own mask in place, so it keeps the overlay's size afterwards.
    if (mask != nullptr && overlay &&
        (mask->GetWidth() != overlay->width || mask->GetHeight() != overlay->height))
        mask->Resample(overlay->width, overlay->height, FILTER_BOX);
    bool combined = m_xImageO.CombiMask(mask, m_jobInfo.VU5820MarginOfNonErasable(), 0);
    if (!combined)
        LOGFMTW("Overlay not cleared over the rewritable area: the mask (%ux%u at %u bits per "
                "pixel) does not fit the %ux%u overlay",
                mask != nullptr ? mask->GetWidth() : 0, mask != nullptr ? mask->GetHeight() : 0,
                mask != nullptr ? mask->GetBpp() : 0, m_xImageO.GetWidth(), m_xImageO.GetHeight());
    // The overlay was cleared in the mask's row order and goes out in its own.
    const ModelRow& model = m_jobInfo.Model();
    // Call this once per plane: where the two orders differ, a second call would convert rows
    // already in sending order.
    ToRowOrder(m_xImageO, RowOrderOf(model, CardPicture::RewritableArea),
               RowOrderOf(model, CardPicture::Overlay));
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
    // Qualified, because the plain name would call this override again without end.
    RbnType::CreateMonoPage();
    CreateOverlay();
}

bool RbnYMCKO::PrintO()
{
    bool bidi = m_jobInfo.Bidirection();
    const std::optional<OverlayPanel>& overlay = m_jobInfo.Model().overlay;
    // Having no overlay counts as success, so the && chains that end in PrintO do not report a
    // failed page.
    if (!overlay)
        return true;
    const auto width = static_cast<unsigned short>(overlay->width);
    const auto height = static_cast<unsigned short>(overlay->height);
    if (!wrSetO(0, 0, width, height, overlay->mode, bidi))
        return false;
    return wrColor("OverCort", width, height, 0, m_jobInfo.Ribbon(), m_xImageO.GetBits(),
                   m_xImageO.GetDataSize(), bidi, PRINT_TYPE_NORMAL, PRINT_SIDE_NORMAL);
}

void RbnYMCKO::CreateOverlay()
{
    // A model that never receives the overlay panel (PrintO sends nothing
    // there) gets no plane.
    const std::optional<OverlayPanel>& overlay = m_jobInfo.Model().overlay;
    if (!overlay)
        return;
    // At 8 bits per pixel each pixel is one byte, so memset gives every pixel the value 200.
    if (m_xImageO.Create(overlay->width, overlay->height, 8))
        std::memset(m_xImageO.GetBits(), kOverlayInk, m_xImageO.GetDataSize());
}
