#include "Ribbon/RbnType.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Command/CmdHandler.h"
#include "Image/FileIdentity.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"
#include "Ribbon/MaskLoader.h"

namespace {

// A shrunk black plane is made two-level again at this level.
constexpr unsigned char kShrunkKThreshold = 55;

// Line screen of the ordered dither for the black panel's resolution.
int ScreenMode(dpi_mode_e mono)
{
    switch (mono) {
    case DPI_300_600: return 1;
    case DPI_300_1200: return 2;
    case DPI_600_600: return 3;
    default: return 0;
    }
}

unsigned short Cut16(int32_t value) { return static_cast<unsigned short>(value); }

} // namespace

RbnType::RbnType(const JobInfo& job, xImage* page) : m_pxImage(page), m_jobInfo(job) {}

RbnType::~RbnType()
{
    if (m_pxImage) {
        m_pxImage.reset();
        LOGFMTD("Delete xImage instance in ribbon type.");
    }
}

void RbnType::SetJobInfo(const JobInfo& job) { m_jobInfo = job; }

bool RbnType::ExtractK(const char* maskPath)
{
    LOGFMTD("Method ExtractK in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return false;
    xImage mask;
    if (!KValidMask(maskPath, &mask)) {
        LOGFMTD("Load kValid bitmap failed");
        return m_pxImage->ExtractBlack(nullptr, &m_xImageK);
    }
    return m_pxImage->ExtractBlack(&mask, &m_xImageK);
}

// The normalised mask depends only on its file, the page size, the panels'
// row order and the side's turn: it is loaded and normalised once per job and
// size, and later sides get it back from the cache.
bool RbnType::KValidMask(const char* maskPath, xImage* mask) const
{
    const MaskLoader::Target target = KValidTarget();
    const MaskCache::Key key = KValidKey(maskPath, target);
    MaskCache& masks = MaskCache::OfJob();
    if (masks.Find(key, mask))
        return true;
    if (!MaskLoader::KPermission(maskPath, target, mask))
        return false;
    masks.Keep(key, *mask);
    return true;
}

MaskLoader::Target RbnType::KValidTarget() const
{
    return {m_pxImage->GetWidth(),
            m_pxImage->GetHeight(),
            RowOrderOf(m_jobInfo.Model(), CardPicture::ColourPanels),
            0,
            0,
            m_jobInfo.NeedRotate()};
}

MaskCache::Key RbnType::KValidKey(const char* maskPath, const MaskLoader::Target& target)
{
    return {FileIdentity::Of(maskPath), target.width, target.height, target.rows, target.turned};
}

bool RbnType::ExtractYMC()
{
    LOGFMTD("Method ExtractYMC in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return false;
    // The planes take the page's memory where its rows allow it, so that a
    // side keeps no more than its page; the bytes are those of the plain split.
    m_pageHoldsPlanes = m_pxImage->SplitYMCInPlace(&m_xImageY, &m_xImageM, &m_xImageC);
    if (m_pageHoldsPlanes)
        return true;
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
    // All bytes equal to the first, compared by the library's block compare
    // instead of byte by byte, and the first one 0.
    return bits[0] == 0 && std::memcmp(bits, bits + 1, image->GetDataSize() - 1) == 0;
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

bool RbnType::CombiMask(xImage*) { return true; }

bool RbnType::SendSplitFirstPart() { return true; }

bool RbnType::SendSplitSecondPart() { return true; }

void RbnType::CreateNormalPage() { LOGFMTD("Method CreateNormalPage"); }

void RbnType::CreateMonoPage()
{
    LOGFMTD("Method CreateMonoPage in, pxImage: %p", static_cast<void*>(m_pxImage.get()));
    if (!m_pxImage)
        return;
    if (!m_pxImage->Resample(m_jobInfo.OutputMonoWidth(), m_jobInfo.OutputMonoHeight(),
                             FILTER_LANCZOS3)) {
        LOGFMTE("The side could not be scaled to its panel");
        m_geometryFailed = true;
    }
    switch (m_jobInfo.Halftone()) {
    case 1: m_pxImage->OrderDitherByte(ScreenMode(m_jobInfo.DpiModeMono())); break;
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
    if (SendsAreaCommands() &&
        !wrSetK(Cut16(rect.left), Cut16(rect.top), Cut16(rect.right), Cut16(rect.bottom),
                m_jobInfo.DpiModeMono(), m_jobInfo.Bidirection()))
        return false;
    return SendPanel("Black", m_xImageK, rect);
}

bool RbnType::PrintYMC()
{
    if (!m_pxImage)
        return true;
    const xImage& page = ColourSized();
    tagXRECT whole = {0, 0, static_cast<int32_t>(page.GetWidth()),
                      static_cast<int32_t>(page.GetHeight())};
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
    if (SendsAreaCommands() &&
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
    if (SeparateInksAtPageSize())
        return;
    // Black is taken at the rendered size, before scaling can blur it.
    ExtractK(m_jobInfo.KValidMaskPath().c_str());
    if (!YMCToOutputSize() || !KToOutputSize()) {
        LOGFMTE("The side could not be scaled to its panels");
        m_geometryFailed = true;
    }
    // Only the planes are sent: the 24-bit page is released as soon as they
    // are made (or its memory holds them), so that the sides of a card
    // do not all keep their pages. Its non-white area is read from the planes
    // from then on.
    if (ExtractYMC() && !m_pageHoldsPlanes)
        *m_pxImage = xImage();
}

// Where no panel is scaled, the steps of SeparateColourPage come down to the
// black pass and the colour split of the same page: one sweep does both.
bool RbnType::SeparateInksAtPageSize()
{
    if (!m_pxImage)
        return false;
    const auto width = static_cast<int64_t>(m_pxImage->GetWidth());
    const auto height = static_cast<int64_t>(m_pxImage->GetHeight());
    if (width != m_jobInfo.OutputColorWidth() || height != m_jobInfo.OutputColorHeight() ||
        width != m_jobInfo.OutputMonoWidth() || height != m_jobInfo.OutputMonoHeight())
        return false;
    // The kValid mask is read row by row from the job's kept masks, so that
    // no whole-page mask is held beside the page and its planes.
    const std::string path = m_jobInfo.KValidMaskPath();
    const MaskLoader::Target target = KValidTarget();
    const MaskCache::Key key = KValidKey(path.c_str(), target);
    bool masked = MaskCache::OfJob().Has(key);
    if (!masked) {
        xImage mask;
        if (!MaskLoader::KPermission(path.c_str(), target, &mask)) {
            LOGFMTD("Load kValid bitmap failed");
        } else {
            MaskCache::OfJob().Keep(key, mask);
            // A mask the cache does not take goes through the steps.
            if (!MaskCache::OfJob().Has(key))
                return false;
            masked = true;
        }
    }
    std::vector<unsigned char> row(target.width);
    const xImage::MaskRows allowed = [&](unsigned int y) {
        MaskCache::OfJob().FindRow(key, y, row.data());
        return row.data();
    };
    m_pageHoldsPlanes =
        m_pxImage->SeparateInksInPlace(masked ? allowed : nullptr, MaskCache::kAdmits, &m_xImageK,
                                       &m_xImageY, &m_xImageM, &m_xImageC);
    return m_pageHoldsPlanes;
}

const xImage& RbnType::ColourSized() const
{
    // A page that holds planes keeps its own size.
    return m_pxImage->IsEmpty() ? m_xImageY : *m_pxImage;
}

tagXRECT RbnType::PageInkedRect() const
{
    if (!m_pageHoldsPlanes && !m_pxImage->IsEmpty())
        return m_pxImage->GetValidRect(false);
    // A page pixel is white exactly where yellow, magenta and cyan carry no
    // ink; an uninked plane gives the bounds that leave the others unchanged.
    tagXRECT rect = m_xImageY.GetValidRect(true);
    for (const xImage* plane : {&m_xImageM, &m_xImageC}) {
        const tagXRECT inked = plane->GetValidRect(true);
        rect.left = std::min(rect.left, inked.left);
        rect.top = std::min(rect.top, inked.top);
        rect.right = std::max(rect.right, inked.right);
        rect.bottom = std::max(rect.bottom, inked.bottom);
    }
    return rect;
}

tagXRECT RbnType::InkedRowBand(const xImage& image, bool blackBackground,
                               unsigned int maxRows) const
{
    return RowBand(image.GetValidRect(blackBackground), image, maxRows);
}

tagXRECT RbnType::RowBand(const tagXRECT& inked, const xImage& image, unsigned int maxRows) const
{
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
    const xImage& page = ColourSized();
    tagXRECT band = RowBand(PageInkedRect(), page, page.GetHeight() / 2);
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
    return wrColor(name, Cut16(band.right), Cut16(band.bottom), Cut16(band.top), m_jobInfo.Ribbon(),
                   data, size, m_jobInfo.Bidirection(), PRINT_TYPE_NORMAL, PRINT_SIDE_NORMAL);
}

bool RbnType::RowsRunDownward() const
{
    return RowOrderOf(m_jobInfo.Model(), CardPicture::ColourPanels) == RowOrder::TopFirst;
}

bool RbnType::SendsAreaCommands() const { return m_jobInfo.Model().areaCommands; }
