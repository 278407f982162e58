#include "Ribbon/RbnRW2.h"

#include "Command/CmdHandler.h"
#include "Image/MaskPalette.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"
#include "Ribbon/MaskLoader.h"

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
    LoadAndFormatMask(path.c_str(), &m_eraseMask, m_width, m_height,
                      m_jobInfo.VU5820HorOffsetOfErasable(), m_jobInfo.VU5820VerOffsetOfErasable(),
                      RowOrderOf(m_jobInfo.Model(), CardPicture::RewritableArea));
    // The erasable area keeps a margin inside the rewritable area: its white
    // surroundings grow by that many dots.
    const int margin = m_jobInfo.VU5820MarginOfErasable();
    if (!m_eraseMask.EnlargeWhite(margin, MaskWhite(m_eraseMask)))
        LOGFMTW("Erase mask %s: the erasable margin of %d dots was refused for its %ux%u picture "
                "at %u bits per pixel",
                path.c_str(), margin, m_eraseMask.GetWidth(), m_eraseMask.GetHeight(),
                m_eraseMask.GetBpp());
    // Cut to one bit, black comes out as 0 bits; the printer erases its 1 bits.
    m_eraseMask.Thresdhold(MaskLoader::kOneBitLevel);
    m_eraseMask.Invert();
    PackImages();
}

// The rewritable area as the VU5820 reads it, for the erase image and for
// the colour side alike.
bool RbnRW2::LoadAndFormatMask(const char* path, xImage* image, int width, int height,
                               int horOffset, int verOffset, RowOrder rows)
{
    const MaskLoader::Target target {static_cast<unsigned int>(width),
                                     static_cast<unsigned int>(height), rows, horOffset, verOffset};
    return MaskLoader::RewritableArea(path, target, image);
}

bool RbnRW2::SendBitmap(const char* name, const std::vector<unsigned char>& bytes)
{
    return wrColor(name, static_cast<unsigned short>(m_width),
                   static_cast<unsigned short>(m_height), 0, kNoRibbon, bytes.data(), bytes.size(),
                   m_jobInfo.Bidirection(), PRINT_TYPE_NORMAL, PRINT_SIDE_NORMAL);
}
