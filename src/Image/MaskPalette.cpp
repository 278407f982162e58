/*
 * Derives both mask values from one palette test, so black and white stay complementary.
 */
#include "Image/MaskPalette.h"

bool MaskBlackIsZero(const xImage& mask) { return mask.GetColorType() == FIC_MINISBLACK; }

unsigned char MaskBlack(const xImage& mask) { return MaskBlackIsZero(mask) ? 0 : 255; }

unsigned char MaskWhite(const xImage& mask) { return 255 - MaskBlack(mask); }
