#include "Ribbon/MaskLoader.h"

#include <cstdint>
#include <cstring>

#include "Image/DataFile.h"
#include "Image/FileIdentity.h"
#include "Image/MaskPalette.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"
#include "Ribbon/AreaMaskCache.h"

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

// A mask is drawn at the size of a card, at most at 600 dpi: a file that
// claims more than a few of the largest card pages is no mask, and loading it
// would only cost memory.
constexpr uint64_t kMaxMaskPixels = 4ull * 1324 * 2112;

// BMP file header and the start of its info header, little-endian.
constexpr off_t kOffPixelData = 10;
constexpr off_t kOffInfoSize = 14;
constexpr off_t kOffCoreBpp = 24;
constexpr off_t kOffBpp = 28;
constexpr off_t kOffCompression = 30;
constexpr uint32_t kCoreInfoSize = 12;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

uint32_t Little32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Whether the file holds the pixel data its header promises: every row of an
// uncompressed picture, and at least an end marker after a run-length one.
bool HoldsPixelData(const DataFile& file, const xImage::FileHeader& header)
{
    unsigned char head[kOffCompression + 4] = {};
    if (!file.ReadAt(0, head, sizeof head))
        return false;
    const uint64_t dataStart = Little32(head + kOffPixelData);
    const bool core = Little32(head + kOffInfoSize) == kCoreInfoSize;
    const uint32_t compression = core ? 0 : Little32(head + kOffCompression);
    const unsigned bpp = core ? head[kOffCoreBpp] | (head[kOffCoreBpp + 1] << 8)
                              : head[kOffBpp] | (head[kOffBpp + 1] << 8);
    const uint64_t size = static_cast<uint64_t>(file.Size());
    if (compression == kRle8 || compression == kRle4)
        return size >= dataStart + 2;
    const uint64_t rowBytes = (uint64_t {header.width} * bpp + 31) / 32 * 4;
    return size >= dataStart + rowBytes * header.height;
}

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
                       loader.m_path.c_str(), loader.m_refusal.c_str());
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
                       loader.m_path.c_str(), loader.m_refusal.c_str());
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
    AreaMaskCache& kept = AreaMaskCache::OfJob();
    const AreaMaskCache::Key key {FileIdentity::Of(path != nullptr ? path : ""),
                                  target.width,
                                  target.height,
                                  target.rows,
                                  target.horOffset,
                                  target.verOffset};
    FREE_IMAGE_COLOR_TYPE fileColourType = FIC_MINISBLACK;
    if (kept.Find(key, mask, &fileColourType)) {
        LOGFMTD("Color type is %d", fileColourType);
        return true;
    }
    MaskLoader loader(path, target, *mask);
    const bool loaded = loader.Load();
    if (!loaded) {
        spoolerWarning("The erase mask %s cannot be read (%s): the whole card is rewritable and "
                       "takes no colour",
                       loader.m_path.c_str(), loader.m_refusal.c_str());
        mask->Create(target.width, target.height, 8);
    }
    fileColourType = mask->GetColorType();
    LOGFMTD("Color type is %d", fileColourType);
    const bool applied = loader.Run(kRewritableArea);
    if (loader.Fits(8, "neither colour nor erasing can be kept to their areas") && loaded &&
        applied)
        kept.Keep(key, *mask, fileColourType);
    return true;
}

// The header is read first: its pixels are loaded only when the file is a
// picture of a mask's size that holds them.
bool MaskLoader::Load()
{
    const DataFile file(m_path.c_str());
    const std::optional<xImage::FileHeader> header =
        file.IsOpen() ? xImage::ReadHeader(file, FIF_BMP) : std::nullopt;
    if (!file.IsOpen())
        m_refusal = file.Refusal();
    else if (!header || header->width == 0 || header->height == 0)
        m_refusal = unreadableReason(m_path);
    else if (uint64_t {header->width} * header->height > kMaxMaskPixels)
        m_refusal = "it claims " + std::to_string(header->width) + "x" +
                    std::to_string(header->height) + " pixels, more than a mask of a card";
    else if (!HoldsPixelData(file, *header))
        m_refusal = "it is cut short: its pixels are missing";
    else if (!m_mask.Load(file, FIF_BMP, 0))
        m_refusal = unreadableReason(m_path);
    else
        return true;
    LOGFMTW("Mask %s cannot be loaded: %s", m_path.c_str(), m_refusal.c_str());
    return false;
}

bool MaskLoader::Run(std::span<const Step> steps)
{
    bool applied = true;
    for (Step step : steps) {
        // Nothing to work on: Fits tells what the side loses.
        if (m_mask.IsEmpty())
            return false;
        if (!Needed(step))
            continue;
        const unsigned int width = m_mask.GetWidth();
        const unsigned int height = m_mask.GetHeight();
        const unsigned int bpp = m_mask.GetBpp();
        if (!Apply(step)) {
            applied = false;
            LOGFMTW("Mask %s: the image library refused the %s of its %ux%u picture at %u bits "
                    "per pixel",
                    m_path.c_str(), StepName(step), width, height, bpp);
        }
    }
    return applied;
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
