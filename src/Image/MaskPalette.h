#pragma once
// How a mask's pixel values read. Black in a mask marks the area the mask is
// about (where black may print, where the card is erased, where colour must
// not go). Which value is black follows the mask's palette: 0 (or a 0 bit) on
// a min-is-black palette, 255 (or a 1 bit) on any other one, min-is-white or
// a palette of colours. Every user of a mask asks here.

#include "Image/ximage.h"

bool MaskBlackIsZero(const xImage& mask);
// The values of black and of white in an 8-bit mask.
unsigned char MaskBlack(const xImage& mask);
unsigned char MaskWhite(const xImage& mask);
