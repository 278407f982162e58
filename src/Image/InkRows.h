#pragma once
// The loops over a row of pixels that every colour page goes through, kept
// apart so that they are built for the vector units (see CMakeLists.txt):
// they are written without branches, each output on memory of its own.

#include <cstddef>

// One row of a 24-bit page into its four inks. A pixel whose three bytes are
// 0 and that allowed admits (allowed[x] == admit; every pixel when allowed is
// null) is black: 255 in black and no other ink. Every other pixel has no
// black, and 255 minus its blue, green and red as yellow, magenta and cyan.
// redFirst: the bytes run R, G, B instead of B, G, R. No output may overlap
// the pixels, allowed or another output.
void SeparateInkRow(const unsigned char* pixels, std::size_t width, bool redFirst,
                    const unsigned char* allowed, unsigned char admit, unsigned char* black,
                    unsigned char* yellow, unsigned char* magenta, unsigned char* cyan);

// Turns R, G, B into B, G, R and back, in place.
void SwapRedBlueRow(unsigned char* pixels, std::size_t width);
