#include "Ribbon/RbnRW2.h"

#include "Command/CmdHandler.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

namespace {

// The rewritable images travel as panels of no ribbon: the ribbon byte is 0.
constexpr rbn_type_e kNoRibbon = static_cast<rbn_type_e>(0);

} // namespace

bool RbnRW2::PrintImage()
{
    LOGFMTD("Print RW2 image function");
    return SendBitmap("WrBitMap", m_imageBytes);
}

bool RbnRW2::PrintErase()
{
    LOGFMTD("Print RW2 Erase function");
    return SendBitmap("ErBitMap", m_eraseBytes);
}

void RbnRW2::CreateEraseMask()
{
    std::string path = EraseMaskPath();
    LOGFMTD("EraseMask is %s", path.c_str());
    LoadAndFormatMask(path.c_str(), &m_eraseMask, m_width, kPanelHeight,
                      m_jobInfo.VU5820HorOffsetOfErasable(),
                      m_jobInfo.VU5820VerOffsetOfErasable());
    // The erasable area keeps a margin inside the rewritable area: its white
    // surroundings grow by that many dots.
    unsigned char white = m_eraseMask.GetColorType() == FIC_MINISBLACK ? 255 : 0;
    m_eraseMask.EnlargeWhite(m_jobInfo.VU5820MarginOfErasable(), white);
    m_eraseMask.Thresdhold(kMaskThreshold);
    m_eraseMask.Invert();
    PackImages();
}

bool RbnRW2::LoadAndFormatMask(const char* path, xImage* image, int width, int height,
                               int horOffset, int verOffset)
{
    if (image == nullptr)
        return false;
    const unsigned int maskWidth = static_cast<unsigned int>(width);
    const unsigned int maskHeight = static_cast<unsigned int>(height);
    if (!image->Load(path, FIF_BMP, 0)) {
        spoolerWarning("The erase mask %s cannot be read (%s): the whole card is rewritable and "
                       "takes no colour", path, unreadableReason(path).c_str());
        image->Create(maskWidth, maskHeight, 8);
    }
    LOGFMTD("Color type is %d", image->GetColorType());
    if (image->GetBpp() != 8)
        image->ToGray();
    // The offsets apply to the picture as drawn, before it is turned upright.
    if (horOffset != 0 || verOffset != 0)
        image->Offset(horOffset, verOffset);
    if (image->GetWidth() > image->GetHeight())
        image->Rotate(90);
    // A picture file holds its bottom row first; the mask starts at the card top.
    image->FlipVertical();
    if (image->GetWidth() != maskWidth || image->GetHeight() != maskHeight)
        image->Resample(maskWidth, maskHeight, FILTER_BOX);
    return true;
}

bool RbnRW2::SendBitmap(const char* name, const std::vector<unsigned char>& bytes)
{
    return wrColor(name, static_cast<unsigned short>(m_width), kPanelHeight, 0, kNoRibbon,
                   bytes.data(), bytes.size(), m_jobInfo.Bidirection(), PRINT_TYPE_NORMAL,
                   PRINT_SIDE_NORMAL);
}
