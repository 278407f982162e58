#pragma once
// Brings a raster page to the card's portrait orientation and standard size,
// turns it where the job asks and applies the job's colour management. One
// renderer serves one page; the page stays with the caller and changes in place.

#include <cstdint>

#include "Job/JobInfo.h"

class xImage;

class Render {
public:
    explicit Render(JobInfo const& job);
    virtual ~Render() = default;
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // False when the page could not be turned or brought to the card's size:
    // it would print with the wrong geometry, so it is not printed.
    virtual bool RenderPage(xImage* page);

private:
    bool ToVertical();
    bool FormatInputSize();
    bool Rotate180();
    void ColorTransform();

    JobInfo jobInfo;
    xImage* imageData = nullptr;
    int32_t stdWidth;
    int32_t stdHeight;
};
