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

    virtual void RenderPage(xImage* page);

private:
    void ToVertical();
    void FormatInputSize();
    void Rotate180();
    void ColorTransform();

    JobInfo jobInfo;
    xImage* imageData = nullptr;
    int32_t stdWidth;
    int32_t stdHeight;
};
