#pragma once
// The filter's one picture type: an owned FreeImage bitmap of 1, 8 or 24 bits
// per pixel and every pixel operation the pages, planes and masks go through.
// Operations work in scanline indices (scanline 0 is first in memory) and
// report failure as false, leaving the picture as it was.

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DataFile;

// A rectangle of four signed 32-bit values. GetValidRect fills it with
// inclusive coordinates; the ribbon code reuses it for band offsets and sizes.
struct tagXRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

class xImage {
public:
    xImage();
    // Copies a raw raster: buffer row i becomes scanline i, byte for byte.
    // Arguments that do not describe a whole packed 1-, 8- or 24-bit raster
    // leave the image empty.
    xImage(unsigned char* bits, unsigned int bytesPerLine, unsigned int width, unsigned int height,
           unsigned int bpp);
    ~xImage();

    xImage(const xImage&) = delete;
    xImage& operator=(const xImage&) = delete;
    xImage(xImage&& other) noexcept;
    xImage& operator=(xImage&& other) noexcept;

    // Container (ximage.cpp).
    bool Create(unsigned int width, unsigned int height, unsigned int bpp);
    // The same picture, but its pixels are not cleared first: only for a
    // picture whose every pixel is written next (row filler is cleared).
    bool CreateForOverwrite(unsigned int width, unsigned int height, unsigned int bpp);
    // Reads a picture file of the data folder (DataFile: never a FIFO or device).
    bool Load(char const* path, FREE_IMAGE_FORMAT format, int flags);
    bool Load(const DataFile& file, FREE_IMAGE_FORMAT format, int flags);
    // The size and depth a picture file declares, read without its pixels;
    // none when the library cannot read its header. Call it while an xImage
    // lives (the library is set up then).
    struct FileHeader {
        unsigned int width;
        unsigned int height;
        unsigned int bpp;
    };
    static std::optional<FileHeader> ReadHeader(const DataFile& file, FREE_IMAGE_FORMAT format);

    unsigned char* GetBits();
    const unsigned char* GetBits() const;
    unsigned int GetWidth() const;
    unsigned int GetHeight() const;
    unsigned int GetPitch() const;
    unsigned int GetBpp() const;
    unsigned char* GetScanLine(int scanline);
    const unsigned char* GetScanLine(int scanline) const;
    unsigned int GetDataSize() const;
    FREE_IMAGE_COLOR_TYPE GetColorType() const;
    bool IsEmpty() const;

    // A 24-bit picture holds B, G, R, the library's order, unless it was
    // marked as holding R, G, B, the order raster pages arrive in. Steps that
    // treat the three bytes alike keep either; those that read colours follow
    // the mark, and the library's grey conversions bring the picture to its
    // own order first.
    void MarkRasterOrder();
    bool InRasterOrder() const;
    bool ToLibraryOrder();
    // Geometry (ximage_geometry.cpp).
    bool CenFormat(int width, int height);
    bool Rotate(double angle);
    bool FlipVertical();
    bool Resample(unsigned int width, unsigned int height, FREE_IMAGE_FILTER filter);
    bool CopyTo(xImage* dest, bool copyPixels) const;
    // Makes dest a full copy: pixels, palette and row order; false when this
    // is empty or memory runs out, with dest unchanged.
    bool CloneTo(xImage* dest) const;
    bool Offset(int dx, int dy);
    tagXRECT GetValidRect(bool blackBackground) const;
    bool ExtractValidBytes(std::vector<unsigned char>& out, unsigned int bytesPerRow,
                           unsigned int rows) const;

    // Colour conversion and channel separation (ximage_color.cpp).
    bool ColorTransform(char const* inputProfile, char const* outputProfile);
    bool ConvertRgbAndBgr();
    bool ToGray();
    bool Invert();
    bool ExtractBlack(const xImage* mask, xImage* black);
    bool ExtractYMC(xImage* yellow, xImage* magenta, xImage* cyan) const;
    // The same split, with the three planes made inside this page's own
    // pixel memory instead of memory of their own: afterwards this picture's
    // bytes are the three planes, and it must outlive them. Only for a 24-bit page
    // whose rows carry no filler and whose width is a multiple of 4; false
    // otherwise, with the page unchanged.
    bool SplitYMCInPlace(xImage* yellow, xImage* magenta, xImage* cyan);
    // ExtractBlack and SplitYMCInPlace in one sweep over the page, with the
    // same bytes: black is taken first, so a pixel moved to black has no
    // other ink. The mask comes row by row: allowedRow(y) gives the mask's
    // bytes over scanline y, admit the value that admits black; no function,
    // no mask. Same conditions as SplitYMCInPlace; false otherwise, with the
    // page unchanged.
    using MaskRows = std::function<const unsigned char*(unsigned int y)>;
    bool SeparateInksInPlace(const MaskRows& allowedRow, unsigned char admit, xImage* black,
                             xImage* yellow, xImage* magenta, xImage* cyan);

    // Halftoning and thresholds (ximage_halftone.cpp).
    bool OrderDitherByte(int mode);
    bool Dither(int method);
    bool Thresdhold8Bits(unsigned char threshold);
    bool Thresdhold(unsigned char threshold);

    // Masks and morphology (ximage_mask.cpp).
    static bool SetNeighborEmpty(unsigned char* bits, int x, int y, int width, int height,
                                 int radius, int bytesPerPixel, unsigned char value);
    static bool NearPixel(unsigned char const* bits, int x, int y, int width, int height,
                          unsigned char value);
    // Paints value over every pixel within the radius (city-block distance)
    // of a black mask pixel, as SetNeighborEmpty around each would; false
    // for a mask of another size or depth and for a negative radius.
    bool CombiMask(const xImage* mask, int radius, unsigned char value);
    // Paints value over every pixel within the radius of a NearPixel one.
    bool EnlargeWhite(int radius, unsigned char value);

private:
    // The city-block distance of every pixel to the nearest seed, row by
    // row, capped at radius + 1; rowSeeds(y, seeds) marks row y's seeds
    // non-zero in seeds (width bytes).
    template <typename RowSeeds>
    static std::vector<uint32_t> DistanceToSeeds(unsigned int width, unsigned int height,
                                                 int radius, RowSeeds rowSeeds);
    // Paints value over every pixel whose distance is at most the radius.
    void PaintWithin(const std::vector<uint32_t>& distance, int radius, unsigned char value);

    // Whether a resample to width (the same) is one ResampleRows makes: a
    // 24-bit or plain grey picture, the Lanczos3 or box filter.
    bool ResamplesRows(unsigned int width, FREE_IMAGE_FILTER filter) const;
    // Resample to another height only: the image library's bytes, row by row
    // (ximage_rescale.cpp).
    bool ResampleRows(unsigned int height, FREE_IMAGE_FILTER filter);

    // Keeps a new bitmap, releasing the old one; a null bitmap is refused.
    bool Replace(FIBITMAP* fresh);

    FIBITMAP* bitmap = nullptr;
    // Pixel memory of a bitmap made without clearing it (the bitmap is a
    // header over it), else null.
    std::unique_ptr<unsigned char[]> pixels;
    bool rasterOrder = false;
};
