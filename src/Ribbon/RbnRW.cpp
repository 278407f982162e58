/*
 * Turns a side into two packed one-bit images, print and erase, and sends them in that order.
 * CreatePage scales, dithers and inverts the page, then CreateEraseMask loads the mask and
 * PackImages fills both byte vectors. SendOnePage works from those vectors and the image depths,
 * so CreatePage has to run first; otherwise the vectors are still empty and the size check refuses
 * the side.
 */
#include "Ribbon/RbnRW.h"

#include "Command/CmdHandler.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"
#include "Ribbon/MaskLoader.h"

RbnRW::RbnRW(const JobInfo& job, xImage* page)
    : RbnType(job, page), m_width(job.Model().stdWidth), m_height(job.Model().stdHeight)
{
}

std::string RbnRW::GetEraseMask(rw_erasing_e erasing)
{
    switch (erasing) {
    case RW_ERASING_BLACK: return "erasing_black.bmp";
    case RW_ERASING_WHITE: return "erasing_white.bmp";
    case RW_ERASING_ISO: return "erasing_ISO.bmp";
    case RW_ERASING_AFNOR: return "erasing_AFNOR.bmp";
    case RW_ERASING_MAGNETIC: return "erasing_Magnetic.bmp";
    case RW_ERASING_CUSTOM: return "erasing_custom.bmp";
    case RW_ERASING_CUSTOM_R: return "erasing_custom_r.bmp";
    }
    return "";
}

void RbnRW::CreatePage()
{
    // Without a page no mask is loaded and nothing is packed, so ImagesFitPanel later refuses the
    // side.
    if (!m_pxImage)
        return;
    int halftone = m_jobInfo.Halftone();
    const unsigned int width = static_cast<unsigned int>(m_width);
    const unsigned int height = static_cast<unsigned int>(m_height);
    if (!m_pxImage->Resample(width, height, FILTER_LANCZOS3)) {
        LOGFMTE("The side could not be scaled to its panel");
        // The build goes on after a failed scaling; the flag makes Built() return false.
        m_geometryFailed = true;
    }
    m_pxImage->Dither(halftone);
    // The printer prints its 1 bits as dark dots.
    m_pxImage->Invert();
    // Has to come last: it ends in PackImages, which copies the page's bits as they are then,
    // already dithered and inverted.
    CreateEraseMask();
}

bool RbnRW::SendOnePage()
{
    if (!ImagesFitPanel())
        return false;
    // A failed print image stops here, and the erase image is not sent.
    return PrintImage() && PrintErase();
}

// The printer reads exactly one 1-bit panel per image and takes whatever
// follows as image data: an image of another size would swallow the next
// commands, so the side is refused instead.
bool RbnRW::ImagesFitPanel() const
{
    // Each row is rounded up to whole bytes: a width of 1012 gives (1012 + 7) / 8 = 127 bytes, so
    // 100 rows take 12700.
    const size_t panelBytes =
        (static_cast<size_t>(m_width) + 7) / 8 * static_cast<size_t>(m_height);
    const bool imageFits =
        m_pxImage && m_pxImage->GetBpp() == 1 && m_imageBytes.size() == panelBytes;
    const bool eraseFits = m_eraseMask.GetBpp() == 1 && m_eraseBytes.size() == panelBytes;
    if (imageFits && eraseFits)
        return true;
    LOGFMTE("Rewritable images do not fit the panel: print %zu bytes, erase %zu bytes at %u bits, "
            "%zu bytes expected",
            m_imageBytes.size(), m_eraseBytes.size(), m_eraseMask.GetBpp(), panelBytes);
    spoolerError("Page %d was not printed: its rewritable image or erase mask does not have "
                 "the card's size",
                 m_jobInfo.CurrentPage());
    return false;
}

bool RbnRW::PrintImage()
{
    LOGFMTD("Print RW image function");
    return wRWImageData(m_imageBytes.data(), static_cast<int>(m_imageBytes.size()));
}

bool RbnRW::PrintErase()
{
    LOGFMTD("Print Erase function");
    return wRWEraseImageData(m_eraseBytes.data(), static_cast<int>(m_eraseBytes.size()));
}

void RbnRW::CreateEraseMask()
{
    std::string path = EraseMaskPath();
    LOGFMTD("EraseMask is %s", path.c_str());
    FormatEraseMask(path.c_str());
    PackImages();
}

void RbnRW::FormatEraseMask(const char* path)
{
    const MaskLoader::Target target {static_cast<unsigned int>(m_width),
                                     static_cast<unsigned int>(m_height),
                                     RowOrderOf(m_jobInfo.Model(), CardPicture::RewritableImages)};
    MaskLoader::Erase(path, target, &m_eraseMask);
}

std::string RbnRW::EraseMaskPath() const
{
    // An unknown erase setting adds an empty name, which leaves the bare folder as the path.
    return m_jobInfo.ConfigFolder() + GetEraseMask(m_jobInfo.RWErasing());
}

void RbnRW::PackImages()
{
    if (m_pxImage)
        m_pxImage->ExtractValidBytes(m_imageBytes, 0, 0);
    m_eraseMask.ExtractValidBytes(m_eraseBytes, 0, 0);
}
