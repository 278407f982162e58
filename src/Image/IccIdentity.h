#pragma once
// Whether converting between two profiles leaves every 8-bit colour as it is,
// so that a page need not go through the transform at all.

#include <lcms2.h>

// True when input and output describe the same colours: both RGB profiles of
// primaries and tone curves only (no colour tables), with the same version and
// byte for byte the same white point, adaptation, primaries and tone curves,
// and transform, made between them with the same pixel layout on both
// sides, keeps every probe colour exactly.
// Anything else (a measured printer profile, a profile of tables) is false.
bool IsIdentityTransform(cmsHPROFILE input, cmsHPROFILE output, cmsHTRANSFORM transform);
