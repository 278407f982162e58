#include "Ribbon/MaskLoader.h"

#include <cstring>

#include "Image/MaskPalette.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

namespace {

using Step = MaskLoader::Step;

// Black-permission mask: scaled to the page before it turns grey, and brought
// to the panels' row order and the side's turn last.
constexpr Step kKPermission[] = {Step::Upright, Step::Scale, Step::Grey, Step::Order, Step::Turn};
// Erase mask: kept at its own depth when it has the panel's size.
constexpr Step kErase[] = {Step::Upright, Step::Order, Step::ScaleOneBit, Step::BlackIsOne};
// Rewritable-area mask: shifted as drawn, before it is turned upright.
constexpr Step kRewritableArea[] = {Step::Grey, Step::Shift, Step::Upright, Step::Order,
                                    Step::Scale};

const char* StepName(Step step)
{
    switch (step) {
    case Step::Grey: return "conversion to 8 bits per pixel";
    case Step::Shift: return "shift by the side's offsets";
    case Step::Upright: return "quarter turn to portrait";
    case Step::Order: return "reversal of the row order";
    case Step::Scale: return "scaling";
    case Step::ScaleOneBit: return "scaling to one bit";
    case Step::Turn: return "half turn of the side";
    case Step::BlackIsOne: return "inversion to black 1 bits";
    }
    return "step";
}

} // namespace

bool MaskLoader::KPermission(const char* path, const Target& target, xImage* mask)
{
    MaskLoader loader(path, target, *mask);
    if (!loader.Load()) {
        spoolerWarning("The black mask %s cannot be read (%s): all black goes to the black panel",
                       loader.m_path.c_str(), unreadableReason(loader.m_path).c_str());
        return false;
    }
    loader.Run(kKPermission);
    if (!loader.Fits(8, "black is printed from the colour inks"))
        spoolerWarning("The black mask %s cannot be used: black is printed from the colour inks",
                       loader.m_path.c_str());
    return true;
}

void MaskLoader::Erase(const char* path, const Target& target, xImage* mask)
{
    MaskLoader loader(path, target, *mask);
    if (!loader.Load()) {
        // An all-white stand-in, which erases nothing. A freshly allocated
        // one-bit picture has no black-and-white palette, so it is made white
        // at 8 bits and cut to one bit, which gives it the palette of a mask.
        bool created = mask->Create(target.width, target.height, 8);
        LOGFMTD("Load EraseMask failed, Create: %d", created);
        spoolerWarning("The erase mask %s cannot be read (%s): nothing of the card is erased",
                       loader.m_path.c_str(), unreadableReason(loader.m_path).c_str());
        if (created) {
            std::memset(mask->GetBits(), 0xFF, mask->GetDataSize());
            mask->Thresdhold(kOneBitLevel);
        }
    }
    loader.Run(kErase);
    // The side is refused when it is sent, and the spooler told then.
    loader.Fits(1, "the side cannot be sent");
}

bool MaskLoader::RewritableArea(const char* path, const Target& target, xImage* mask)
{
    if (mask == nullptr)
        return false;
    MaskLoader loader(path, target, *mask);
    if (!loader.Load()) {
        spoolerWarning("The erase mask %s cannot be read (%s): the whole card is rewritable and "
                       "takes no colour",
                       loader.m_path.c_str(), unreadableReason(loader.m_path).c_str());
        mask->Create(target.width, target.height, 8);
    }
    LOGFMTD("Color type is %d", mask->GetColorType());
    loader.Run(kRewritableArea);
    loader.Fits(8, "neither colour nor erasing can be kept to their areas");
    return true;
}

bool MaskLoader::Load()
{
    if (m_mask.Load(m_path.c_str(), FIF_BMP, 0))
        return true;
    LOGFMTW("Mask %s cannot be loaded: %s", m_path.c_str(), unreadableReason(m_path).c_str());
    return false;
}

void MaskLoader::Run(std::span<const Step> steps)
{
    for (Step step : steps) {
        // Nothing to work on: Fits tells what the side loses.
        if (m_mask.IsEmpty())
            return;
        if (!Needed(step))
            continue;
        const unsigned int width = m_mask.GetWidth();
        const unsigned int height = m_mask.GetHeight();
        const unsigned int bpp = m_mask.GetBpp();
        if (!Apply(step))
            LOGFMTW("Mask %s: the image library refused the %s of its %ux%u picture at %u bits "
                    "per pixel",
                    m_path.c_str(), StepName(step), width, height, bpp);
    }
}

bool MaskLoader::Needed(Step step) const
{
    const bool targetSize =
        m_mask.GetWidth() == m_target.width && m_mask.GetHeight() == m_target.height;
    switch (step) {
    case Step::Grey: return m_mask.GetBpp() != 8;
    case Step::Shift: return m_target.horOffset != 0 || m_target.verOffset != 0;
    case Step::Upright: return m_mask.GetWidth() > m_mask.GetHeight();
    case Step::Order: return m_target.rows != kPictureFileRows;
    case Step::Scale:
    case Step::ScaleOneBit: return !targetSize;
    case Step::Turn: return m_target.turned;
    case Step::BlackIsOne: return MaskBlackIsZero(m_mask);
    }
    return false;
}

bool MaskLoader::Apply(Step step)
{
    switch (step) {
    case Step::Grey: return m_mask.ToGray();
    case Step::Shift: return m_mask.Offset(m_target.horOffset, m_target.verOffset);
    case Step::Upright: return m_mask.Rotate(90);
    case Step::Order: return ToRowOrder(m_mask, kPictureFileRows, m_target.rows);
    case Step::Scale: return m_mask.Resample(m_target.width, m_target.height, FILTER_BOX);
    case Step::ScaleOneBit: {
        const bool scaled = m_mask.Resample(m_target.width, m_target.height, FILTER_BOX);
        return m_mask.Thresdhold(kOneBitLevel) && scaled;
    }
    case Step::Turn: return m_mask.Rotate(180);
    case Step::BlackIsOne: LOGFMTD("EraseMask is FIC_MINISBLACK"); return m_mask.Invert();
    }
    return false;
}

bool MaskLoader::Fits(unsigned int bpp, const char* loss) const
{
    if (m_mask.GetWidth() == m_target.width && m_mask.GetHeight() == m_target.height &&
        m_mask.GetBpp() == bpp)
        return true;
    LOGFMTW("Mask %s is %ux%u at %u bits per pixel where %ux%u at %u is needed: %s", m_path.c_str(),
            m_mask.GetWidth(), m_mask.GetHeight(), m_mask.GetBpp(), m_target.width, m_target.height,
            bpp, loss);
    return false;
}
