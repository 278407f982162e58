#pragma once
// Documents a user prints, made for the tests: a photo as JPEG or PNG and
// the sample card as PDF.

#include <string>

#include "support/FilterRunner.h"

namespace kelvo::test {

// A 656 x 1016 photo at 300 dpi (a gradient with a black band on rows
// 401..499) as "photo.jpg" in dir.
std::string writeJpeg(const TempDir& dir);
// The same photo as "photo.png".
std::string writePng(const TempDir& dir);
// The sample card the build makes as PDF.
std::string samplePdf();

} // namespace kelvo::test
