#include "Render/Render.h"

#include <unistd.h>

#include <string>

#include "Image/ximage.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

Render::Render(JobInfo const& job)
    : jobInfo(job), stdWidth(jobInfo.StdInputWidth()), stdHeight(jobInfo.StdInputHeight())
{
    LOGFMTD("std Width:%d, std Height:%d.", stdWidth, stdHeight);
}

void Render::RenderPage(xImage* page)
{
    if (page == nullptr)
        return;
    imageData = page;
    // A page stays in the order its raster brought (see xImage::MarkRasterOrder):
    // the steps that read colours follow it.
    // Portrait first, so that the standard size is always compared in portrait;
    // the half turn after centring, so that the margins turn with the picture.
    ToVertical();
    FormatInputSize();
    Rotate180();
    ColorTransform();
}

void Render::ToVertical()
{
    int width = static_cast<int>(imageData->GetWidth());
    int height = static_cast<int>(imageData->GetHeight());
    if (width <= height)
        return;
    LOGFMTD("Image width(%d) > height(%d), need to rotate", width, height);
    imageData->Rotate(-90.0);
}

void Render::FormatInputSize()
{
    int width = static_cast<int>(imageData->GetWidth());
    int height = static_cast<int>(imageData->GetHeight());
    if (width == stdWidth && height == stdHeight)
        return;
    LOGFMTD("Not standard image width:%d, height:%d.", width, height);
    imageData->CenFormat(stdWidth, stdHeight);
}

void Render::Rotate180()
{
    if (!jobInfo.NeedRotate())
        return;
    LOGFMTD("Side: %d, page: %d, Rotate 180 degree", jobInfo.Side(), jobInfo.CurrentPage());
    imageData->Rotate(180.0);
}

void Render::ColorTransform()
{
    if (!jobInfo.UsedCMS())
        return;
    std::string pathIn = jobInfo.ConfigFolder() + "sRGB.icc";
    std::string pathOut = jobInfo.ConfigFolder() + "cms.icc";
    LOGFMTD("Use cms pathIn:%s, pathOut:%s", pathIn.c_str(), pathOut.c_str());
    // A page that cannot be converted is printed with its own colours. Only a
    // colour page is converted; a grey one keeps its values by design.
    if (imageData->ColorTransform(pathIn.c_str(), pathOut.c_str()) || imageData->GetBpp() != 24)
        return;
    for (const std::string& path : {pathIn, pathOut}) {
        if (access(path.c_str(), R_OK) != 0) {
            spoolerWarning("Colour management is off: the profile %s cannot be read (%s)",
                           path.c_str(), unreadableReason(path).c_str());
            return;
        }
    }
    spoolerWarning("Colour management is off: the profiles %s and %s cannot be used together",
                   pathIn.c_str(), pathOut.c_str());
}
