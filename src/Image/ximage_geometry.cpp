// xImage geometry: centring, turning, flipping, rescaling, copying, shifting,
// the printed area and packed rows.
#include "Image/BitmapPtr.h"
#include "Image/ximage.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes per pixel of the depths that the byte-wise operations handle.
unsigned int WholeBytesPerPixel(unsigned int bpp) { return (bpp == 8 || bpp == 24) ? bpp / 8 : 0; }

} // namespace

// Puts the picture in the middle of a white canvas of the given size, cutting whatever does not
// fit; nothing is scaled. Only 8 and 24 bits are taken, because pixels are moved as whole bytes.
bool xImage::CenFormat(int width, int height)
{
    const unsigned int bytes = WholeBytesPerPixel(GetBpp());
    if (IsEmpty() || bytes == 0 || width <= 0 || height <= 0) {
        return false;
    }
    BitmapPtr canvas(FreeImage_Allocate(width, height, static_cast<int>(GetBpp()), 0, 0, 0));
    if (!canvas) {
        return false;
    }
    const unsigned int canvasPitch = FreeImage_GetPitch(canvas.get());
    // The fill covers the row padding too. The product is formed in size_t so that a large canvas
    // does not wrap at 32 bits.
    std::memset(FreeImage_GetBits(canvas.get()), 0xFF, size_t {canvasPitch} * height);

    const int srcW = static_cast<int>(GetWidth());
    const int srcH = static_cast<int>(GetHeight());
    // A larger picture is cut to its middle, a smaller one lands in the
    // middle; the odd pixel of a difference goes to the higher index.
    const int xs = std::max(srcW - width, 0) / 2;
    // On each axis at most one of the two offsets is non-zero. Height 101 onto 50 gives ys = 25
    // and yd = 0, so 25 rows are dropped at the low end and 26 at the high end.
    const int ys = std::max(srcH - height, 0) / 2;
    const int xd = std::max(width - srcW, 0) / 2;
    const int yd = std::max(height - srcH, 0) / 2;
    const size_t rowBytes = static_cast<size_t>(std::min(srcW, width)) * bytes;

    for (int k = 0; yd + k < height && ys + k < srcH; ++k) {
        std::memcpy(FreeImage_GetScanLine(canvas.get(), yd + k) + static_cast<size_t>(xd) * bytes,
                    FreeImage_GetScanLine(bitmap, ys + k) + static_cast<size_t>(xs) * bytes,
                    rowBytes);
    }
    // release() gives up the canvas, so the smart pointer does not free a bitmap that the picture
    // now holds.
    return Replace(canvas.release());
}

bool xImage::Rotate(double angle)
{
    if (IsEmpty()) {
        return false;
    }
    return Replace(FreeImage_Rotate(bitmap, angle, nullptr));
}

bool xImage::FlipVertical()
{
    if (IsEmpty()) {
        return false;
    }
    return FreeImage_FlipVertical(bitmap) == TRUE;
}

bool xImage::Resample(unsigned int width, unsigned int height, FREE_IMAGE_FILTER filter)
{
    // The library takes signed sizes; a larger value would turn negative in the casts below.
    if (IsEmpty() || width > INT32_MAX || height > INT32_MAX) {
        return false;
    }
    // An unchanged size returns before any filter runs, so the pixels stay exactly as they are.
    if (width == GetWidth() && height == GetHeight()) {
        return true;
    }
    // ResamplesRows accepts only an unchanged width, which is why ResampleRows needs just the
    // height.
    if (ResamplesRows(width, filter)) {
        return ResampleRows(height, filter);
    }
    return Replace(
        FreeImage_Rescale(bitmap, static_cast<int>(width), static_cast<int>(height), filter));
}

bool xImage::CopyTo(xImage* dest, bool copyPixels) const
{
    if (dest == nullptr) {
        return false;
    }
    // An empty source asks for 0 x 0 x 0, which the library refuses, so the
    // destination stays as it was.
    dest->Create(GetWidth(), GetHeight(), GetBpp());
    if (!copyPixels || IsEmpty()) {
        return true;
    }
    // Copy only onto a picture of exactly this layout, never past its end.
    if (dest->GetDataSize() != GetDataSize() || dest->GetBpp() != GetBpp()) {
        return false;
    }
    std::memcpy(dest->GetBits(), GetBits(), GetDataSize());
    // The bytes were copied as they stand, so the destination has to take over the order they are
    // in.
    dest->rasterOrder = rasterOrder;
    return true;
}

bool xImage::CloneTo(xImage* dest) const
{
    if (dest == nullptr || IsEmpty() || !dest->Replace(FreeImage_Clone(bitmap))) {
        return false;
    }
    dest->rasterOrder = rasterOrder;
    return true;
}

// Moves the content by dx columns and dy rows, negative values towards index 0. What leaves the
// picture is lost, and the size stays the same.
bool xImage::Offset(int dx, int dy)
{
    const unsigned int bytes = WholeBytesPerPixel(GetBpp());
    if (IsEmpty() || bytes == 0) {
        return false;
    }
    const int64_t width = GetWidth();
    const int64_t height = GetHeight();
    const size_t pitch = GetPitch();
    // Uncovered pixels become white on a min-is-black picture, 0 otherwise.
    const unsigned char fill = GetColorType() == FIC_MINISBLACK ? 255 : 0;
    // Source and target areas overlap, so the shifted picture is built in a separate buffer and
    // copied back whole.
    std::vector<unsigned char> work(GetDataSize(), fill);

    const int64_t dstX = std::max<int64_t>(dx, 0);
    // Widened before negating, since the lowest int has no positive counterpart. With width 10, dx
    // = -3 gives srcX = 3, dstX = 0 and 7 columns.
    const int64_t srcX = std::max<int64_t>(-int64_t {dx}, 0);
    const int64_t dstY = std::max<int64_t>(dy, 0);
    const int64_t srcY = std::max<int64_t>(-int64_t {dy}, 0);
    const int64_t columns = width - std::max(dstX, srcX);
    const int64_t rows = height - std::max(dstY, srcY);
    const unsigned char* bits = GetBits();
    // A shift of the full size or more leaves no rows or columns, and the picture becomes all
    // fill.
    for (int64_t r = 0; r < rows && columns > 0; ++r) {
        std::memcpy(work.data() + (dstY + r) * pitch + dstX * bytes,
                    bits + (srcY + r) * pitch + srcX * bytes, columns * bytes);
    }
    std::memcpy(GetBits(), work.data(), work.size());
    return true;
}

tagXRECT xImage::GetValidRect(bool blackBackground) const
{
    const unsigned int bytes = WholeBytesPerPixel(GetBpp());
    if (IsEmpty() || bytes == 0) {
        return {0, 0, 0, 0};
    }
    const unsigned char background = blackBackground ? 0x00 : 0xFF;
    const int width = static_cast<int>(GetWidth());
    const int height = static_cast<int>(GetHeight());
    const size_t rowBytes = size_t {GetWidth()} * bytes;
    // Starts inside out so that the first marked pixel sets every side. A blank 100 x 50 picture
    // returns it unchanged: 99, 49, 0, 0. Right and bottom are inclusive.
    tagXRECT rect {width - 1, height - 1, 0, 0};

    for (int y = 0; y < height; ++y) {
        const unsigned char* row = GetScanLine(y);
        const unsigned char* end = row + rowBytes;
        // Any differing byte marks its pixel; the first and the last one of
        // the row bound it.
        const unsigned char* first =
            std::find_if(row, end, [background](unsigned char b) { return b != background; });
        if (first == end) {
            continue;
        }
        // The search always succeeds, as it may reach first itself. base() points one past the
        // match, hence the minus one.
        const unsigned char* last =
            std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first),
                         [background](unsigned char b) { return b != background; })
                .base() -
            1;
        // Byte offsets become pixel columns by whole division: at 24 bits, offset 7 is column 2.
        rect.left = std::min(rect.left, static_cast<int32_t>((first - row) / bytes));
        rect.right = std::max(rect.right, static_cast<int32_t>((last - row) / bytes));
        rect.top = std::min(rect.top, y);
        rect.bottom = std::max(rect.bottom, y);
    }
    return rect;
}

bool xImage::ExtractValidBytes(std::vector<unsigned char>& out, unsigned int bytesPerRow,
                               unsigned int rows) const
{
    if (IsEmpty()) {
        return false;
    }
    // Bits are rounded up to whole bytes: 10 pixels at 1 bit take 2 bytes, 3 pixels at 24 bits
    // take 9.
    const size_t rowLength =
        bytesPerRow != 0 ? bytesPerRow : (size_t {GetBpp()} * GetWidth() + 7) / 8;
    const unsigned int rowCount = (rows == 0 || rows > GetHeight()) ? GetHeight() : rows;
    // A longer row would read into the next one, and past the bitmap on the last.
    if (rowLength > GetPitch()) {
        return false;
    }
    out.assign(rowLength * rowCount, 0);
    for (unsigned int i = 0; i < rowCount; ++i) {
        std::memcpy(out.data() + i * rowLength, GetScanLine(static_cast<int>(i)), rowLength);
    }
    return true;
}
