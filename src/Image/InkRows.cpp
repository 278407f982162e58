#include "Image/InkRows.h"

// A pixel is three bytes: its colours come apart with byte shuffles, which
// the x86-64 baseline lacks. The loader picks the newest version the
// processor runs; the baseline one is the plain loop. Clang names the
// versions' entry point apart from the function, so that callers in other
// files would find none: its build keeps the one plain version.
#if defined(__x86_64__) && !defined(__clang__)
#define KELVO_VECTOR_VERSIONS __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define KELVO_VECTOR_VERSIONS
#endif

namespace {

template <std::size_t Red, std::size_t Blue, bool Masked>
void SeparateRow(const unsigned char* __restrict pixels, std::size_t width,
                 const unsigned char* __restrict allowed, unsigned char admit,
                 unsigned char* __restrict black, unsigned char* __restrict yellow,
                 unsigned char* __restrict magenta, unsigned char* __restrict cyan)
{
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned char blue = pixels[3 * x + Blue];
        const unsigned char green = pixels[3 * x + 1];
        const unsigned char red = pixels[3 * x + Red];
        unsigned char coloured = (blue | green | red) != 0;
        if constexpr (Masked)
            coloured |= allowed[x] != admit;
        // All ones where the pixel keeps its colour, all zeros where it went to black.
        const unsigned char keep = static_cast<unsigned char>(-coloured);
        black[x] = static_cast<unsigned char>(~keep);
        yellow[x] = static_cast<unsigned char>((255 - blue) & keep);
        magenta[x] = static_cast<unsigned char>((255 - green) & keep);
        cyan[x] = static_cast<unsigned char>((255 - red) & keep);
    }
}

} // namespace

KELVO_VECTOR_VERSIONS
void SeparateInkRow(const unsigned char* pixels, std::size_t width, bool redFirst,
                    const unsigned char* allowed, unsigned char admit, unsigned char* black,
                    unsigned char* yellow, unsigned char* magenta, unsigned char* cyan)
{
    if (redFirst && allowed != nullptr)
        SeparateRow<0, 2, true>(pixels, width, allowed, admit, black, yellow, magenta, cyan);
    else if (redFirst)
        SeparateRow<0, 2, false>(pixels, width, allowed, admit, black, yellow, magenta, cyan);
    else if (allowed != nullptr)
        SeparateRow<2, 0, true>(pixels, width, allowed, admit, black, yellow, magenta, cyan);
    else
        SeparateRow<2, 0, false>(pixels, width, allowed, admit, black, yellow, magenta, cyan);
}

KELVO_VECTOR_VERSIONS
void SwapRedBlueRow(unsigned char* pixels, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x) {
        const unsigned char first = pixels[3 * x];
        pixels[3 * x] = pixels[3 * x + 2];
        pixels[3 * x + 2] = first;
    }
}
