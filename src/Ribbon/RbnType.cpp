#include "Ribbon/RbnType.h"

#include <algorithm>

#include "Command/CmdHandler.h"
#include "Log/log4z.h"

namespace {

// A shrunk black plane is made two-level again at this level.
constexpr unsigned char kShrunkKThreshold = 55;

// Line screen of the ordered dither for the black panel's resolution.
int ScreenMode(dpi_mode_e mono)
{
    switch (mono) {
    case DPI_300_600:
        return 1;
    case DPI_300_1200:
        return 2;
    case DPI_600_600:
        return 3;
    default:
        return 0;
    }
}

unsigned short Cut16(int32_t value)
{
    return static_cast<unsigned short>(value);
}

} // namespace

RbnType::RbnType(const JobInfo& job, xImage* page) : m_pxImage(page), m_jobInfo(job) {}

RbnType::~RbnType()
{
    if (m_pxImage) {
        m_pxImage.reset();
        LOGFMTD("Delete xImage instance in ribbon type.");
    }
}

void RbnType::SetJobInfo(const JobInfo& job)
{
    m_jobInfo = job;
}

bool RbnType::ExtractK(const char* maskPath)
{
    LOGFMTD("Method ExtractK in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return false;
    xImage mask;
    if (!mask.Load(maskPath, FIF_BMP, 0)) {
        LOGFMTD("Load kValid bitmap failed");
        return m_pxImage->ExtractBlack(nullptr, &m_xImageK);
    }
    // The mask file shows the card as a picture (bottom row first, portrait or
    // landscape); bring it onto the page's pixels.
    if (mask.GetWidth() > mask.GetHeight())
        mask.Rotate(90);
    if (mask.GetWidth() != m_pxImage->GetWidth() || mask.GetHeight() != m_pxImage->GetHeight())
        mask.Resample(m_pxImage->GetWidth(), m_pxImage->GetHeight(), FILTER_BOX);
    if (mask.GetBpp() != 8)
        mask.ToGray();
    if (RowsRunDownward())
        mask.FlipVertical();
    if (m_jobInfo.NeedRotate())
        mask.Rotate(180);
    return m_pxImage->ExtractBlack(&mask, &m_xImageK);
}

bool RbnType::ExtractYMC()
{
    LOGFMTD("Method ExtractYMC in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return false;
    return m_pxImage->ExtractYMC(&m_xImageY, &m_xImageM, &m_xImageC);
}

bool RbnType::YMCToOutputSize()
{
    LOGFMTD("Method YMCToOutputSize in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return false;
    return m_pxImage->Resample(m_jobInfo.OutputColorWidth(), m_jobInfo.OutputColorHeight(),
                               FILTER_LANCZOS3);
}

bool RbnType::KToOutputSize()
{
    LOGFMTD("Method KToOutputSize in");
    unsigned int width = m_jobInfo.OutputMonoWidth();
    unsigned int height = m_jobInfo.OutputMonoHeight();
    if (m_xImageK.GetWidth() > width || m_xImageK.GetHeight() > height) {
        // Shrinking blurs the black dots into grey; cut them back to ink or none.
        m_xImageK.Resample(width, height, FILTER_LANCZOS3);
        return m_xImageK.Thresdhold8Bits(kShrunkKThreshold);
    }
    return m_xImageK.Resample(width, height, FILTER_BOX);
}

bool RbnType::IsWhite(const xImage* image)
{
    if (image == nullptr || image->IsEmpty())
        return true;
    const unsigned char* bits = image->GetBits();
    return std::all_of(bits, bits + image->GetDataSize(),
                       [](unsigned char ink) { return ink == 0; });
}

bool RbnType::SideVaild() const
{
    return !IsWhite(&m_xImageY) || !IsWhite(&m_xImageM) || !IsWhite(&m_xImageC) ||
           !IsWhite(&m_xImageK);
}

void RbnType::CreatePage()
{
    if (m_jobInfo.IsMonoPrint())
        CreateMonoPage();
    else
        CreateNormalPage();
}

bool RbnType::CombiMask(xImage*)
{
    return true;
}

bool RbnType::SendSplitFirstPart()
{
    return true;
}

bool RbnType::SendSplitSecondPart()
{
    return true;
}

void RbnType::CreateNormalPage()
{
    LOGFMTD("Method CreateNormalPage");
}

void RbnType::CreateMonoPage()
{
    LOGFMTD("Method CreateMonoPage in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return;
    m_pxImage->Resample(m_jobInfo.OutputMonoWidth(), m_jobInfo.OutputMonoHeight(),
                        FILTER_LANCZOS3);
    switch (m_jobInfo.Halftone()) {
    case 1:
        m_pxImage->OrderDitherByte(ScreenMode(m_jobInfo.DpiModeMono()));
        break;
    case 2:
        m_pxImage->Dither(2);
        m_pxImage->ToGray();
        break;
    default:
        m_pxImage->Dither(0);
        m_pxImage->ToGray();
        break;
    }
    ExtractK(m_jobInfo.KValidMaskPath().c_str());
}

bool RbnType::PrintK()
{
    tagXRECT whole = {0, 0, static_cast<int32_t>(m_xImageK.GetWidth()),
                      static_cast<int32_t>(m_xImageK.GetHeight())};
    return PrintK(whole);
}

bool RbnType::PrintK(const tagXRECT& rect)
{
    LOGFMTD("Method PrintK in");
    if (IsWhite(&m_xImageK))
        return true;
    if (!RowsRunDownward() &&
        !wrSetK(Cut16(rect.left), Cut16(rect.top), Cut16(rect.right), Cut16(rect.bottom),
                m_jobInfo.DpiModeMono(), m_jobInfo.Bidirection()))
        return false;
    return SendPanel("Black", m_xImageK, rect);
}

bool RbnType::PrintYMC()
{
    if (!m_pxImage)
        return true;
    tagXRECT whole = {0, 0, static_cast<int32_t>(m_pxImage->GetWidth()),
                      static_cast<int32_t>(m_pxImage->GetHeight())};
    return PrintYMC(whole);
}

bool RbnType::PrintYMC(const tagXRECT& rect)
{
    bool isWhiteY = IsWhite(&m_xImageY);
    bool isWhiteM = IsWhite(&m_xImageM);
    bool isWhiteC = IsWhite(&m_xImageC);
    LOGFMTD("isWhiteY: %d, isWhiteM: %d, isWhiteC: %d", isWhiteY, isWhiteM, isWhiteC);
    if (isWhiteY && isWhiteM && isWhiteC)
        return true;
    // One area command covers all three colour panels.
    if (!RowsRunDownward() &&
        !wrSetYMC(Cut16(rect.left), Cut16(rect.top), Cut16(rect.right), Cut16(rect.bottom),
                  m_jobInfo.DpiModeColor(), m_jobInfo.Bidirection()))
        return false;
    if (!isWhiteY && !SendPanel("Yellow", m_xImageY, rect))
        return false;
    if (!isWhiteM && !SendPanel("Magenta", m_xImageM, rect))
        return false;
    if (isWhiteC)
        return true;
    return SendPanel("Cyan", m_xImageC, rect);
}

void RbnType::SeparateColourPage()
{
    // Black is taken at the rendered size, before scaling can blur it.
    ExtractK(m_jobInfo.KValidMaskPath().c_str());
    YMCToOutputSize();
    KToOutputSize();
    ExtractYMC();
}

tagXRECT RbnType::InkedRowBand(const xImage& image, bool blackBackground,
                               unsigned int maxRows) const
{
    tagXRECT inked = image.GetValidRect(blackBackground);
    // Compared unsigned: an image without ink gives a negative count, hence maxRows.
    unsigned int rows = std::min(static_cast<unsigned int>(inked.bottom - inked.top + 1), maxRows);
    int32_t height = static_cast<int32_t>(image.GetHeight());
    int32_t top = RowsRunDownward() ? inked.top : height - 1 - inked.bottom;
    return {0, top, static_cast<int32_t>(image.GetWidth()), static_cast<int32_t>(rows)};
}

bool RbnType::PrintHalfPanelYMC()
{
    if (!m_pxImage)
        return true;
    tagXRECT band = InkedRowBand(*m_pxImage, false, m_pxImage->GetHeight() / 2);
    LOGFMTD("Rect left:%d, right: %d, top: %d, bottom: %d", band.left, band.right, band.top,
            band.bottom);
    return RbnType::PrintYMC(band);
}

unsigned int RbnType::BandStartLine(const xImage& plane, const tagXRECT& band) const
{
    if (RowsRunDownward())
        return static_cast<unsigned int>(band.top);
    return plane.GetHeight() - static_cast<unsigned int>(band.top) -
           static_cast<unsigned int>(band.bottom);
}

bool RbnType::SendPanel(const char* name, const xImage& plane, const tagXRECT& band)
{
    const unsigned char* data = plane.GetScanLine(static_cast<int>(BandStartLine(plane, band)));
    unsigned long size = static_cast<unsigned long>(band.bottom) * plane.GetPitch();
    return wrColor(name, Cut16(band.right), Cut16(band.bottom), Cut16(band.top),
                   m_jobInfo.Ribbon(), data, size, m_jobInfo.Bidirection(), PRINT_TYPE_NORMAL,
                   PRINT_SIDE_NORMAL);
}

bool RbnType::RowsRunDownward() const
{
    return m_jobInfo.Printer() == Q452;
}
