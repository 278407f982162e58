// xImage: ownership, the library's lifetime, construction and accessors.
#include "Image/ximage.h"

#include <utility>

int32_t xImage::s_objCount = 0;

xImage::xImage()
{
    // The library is set up with the first live picture and again after the
    // last one has shut it down.
    if (s_objCount <= 0) {
        FreeImage_Initialise(FALSE);
    }
    ++s_objCount;
}

namespace {

// Whether a raw raster can be copied without reading past its buffer:
// a depth the filter handles, no empty dimension, and buffer rows at least as
// long as the packed pixel row the library copies from each of them.
bool IsWholeRaster(unsigned int bytesPerLine, unsigned int width, unsigned int height,
                   unsigned int bpp)
{
    if (bpp != 1 && bpp != 8 && bpp != 24) {
        return false;
    }
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        bytesPerLine > INT32_MAX) {
        return false;
    }
    const uint64_t packedRow = (uint64_t {width} * bpp + 7) / 8;
    return bytesPerLine >= packedRow;
}

} // namespace

xImage::xImage(unsigned char* bits, unsigned int bytesPerLine, unsigned int width,
               unsigned int height, unsigned int bpp)
    : xImage()
{
    if (bits == nullptr || !IsWholeRaster(bytesPerLine, width, height, bpp)) {
        return;
    }
    bitmap = FreeImage_ConvertFromRawBits(bits, static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(bytesPerLine), bpp, 0xFF0000, 0x00FF00,
                                          0x0000FF, FALSE);
}

xImage::~xImage()
{
    if (bitmap != nullptr) {
        FreeImage_Unload(bitmap);
    }
    if (--s_objCount <= 0) {
        FreeImage_DeInitialise();
    }
}

xImage::xImage(xImage&& other) noexcept : xImage() { std::swap(bitmap, other.bitmap); }

xImage& xImage::operator=(xImage&& other) noexcept
{
    if (this != &other) {
        if (bitmap != nullptr) {
            FreeImage_Unload(bitmap);
        }
        bitmap = std::exchange(other.bitmap, nullptr);
    }
    return *this;
}

bool xImage::Replace(FIBITMAP* fresh)
{
    if (fresh == nullptr) {
        return false;
    }
    if (bitmap != nullptr) {
        FreeImage_Unload(bitmap);
    }
    bitmap = fresh;
    return true;
}

bool xImage::Create(unsigned int width, unsigned int height, unsigned int bpp)
{
    if (width > INT32_MAX || height > INT32_MAX || bpp > INT32_MAX) {
        return false;
    }
    return Replace(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                      static_cast<int>(bpp), 0, 0, 0));
}

bool xImage::Load(char const* path, FREE_IMAGE_FORMAT format, int flags)
{
    if (path == nullptr) {
        return false;
    }
    return Replace(FreeImage_Load(format, path, flags));
}

unsigned char* xImage::GetBits() { return bitmap != nullptr ? FreeImage_GetBits(bitmap) : nullptr; }

const unsigned char* xImage::GetBits() const
{
    return bitmap != nullptr ? FreeImage_GetBits(bitmap) : nullptr;
}

unsigned int xImage::GetWidth() const { return bitmap != nullptr ? FreeImage_GetWidth(bitmap) : 0; }

unsigned int xImage::GetHeight() const
{
    return bitmap != nullptr ? FreeImage_GetHeight(bitmap) : 0;
}

unsigned int xImage::GetPitch() const { return bitmap != nullptr ? FreeImage_GetPitch(bitmap) : 0; }

unsigned int xImage::GetBpp() const { return bitmap != nullptr ? FreeImage_GetBPP(bitmap) : 0; }

unsigned char* xImage::GetScanLine(int scanline)
{
    return const_cast<unsigned char*>(std::as_const(*this).GetScanLine(scanline));
}

const unsigned char* xImage::GetScanLine(int scanline) const
{
    if (bitmap == nullptr || scanline < 0 ||
        static_cast<unsigned int>(scanline) >= FreeImage_GetHeight(bitmap)) {
        return nullptr;
    }
    return FreeImage_GetScanLine(bitmap, scanline);
}

unsigned int xImage::GetDataSize() const { return GetPitch() * GetHeight(); }

FREE_IMAGE_COLOR_TYPE xImage::GetColorType() const
{
    return bitmap != nullptr ? FreeImage_GetColorType(bitmap) : FIC_MINISBLACK;
}

bool xImage::IsEmpty() const { return bitmap == nullptr; }
