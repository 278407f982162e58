#include "Render/Render.h"

#include <string>

#include "Image/DataFile.h"
#include "Image/ximage.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

Render::Render(JobInfo const& job)
    : jobInfo(job), stdWidth(jobInfo.StdInputWidth()), stdHeight(jobInfo.StdInputHeight())
{
    LOGFMTD("std Width:%d, std Height:%d.", stdWidth, stdHeight);
}

bool Render::RenderPage(xImage* page)
{
    if (page == nullptr)
        return false;
    imageData = page;
    // A page stays in the order its raster brought (see xImage::MarkRasterOrder):
    // the steps that read colours follow it.
    // Portrait first, so that the standard size is always compared in portrait;
    // the half turn after centring, so that the margins turn with the picture.
    if (!ToVertical() || !FormatInputSize() || !Rotate180())
        return false;
    ColorTransform();
    return true;
}

bool Render::ToVertical()
{
    int width = static_cast<int>(imageData->GetWidth());
    int height = static_cast<int>(imageData->GetHeight());
    if (width <= height)
        return true;
    LOGFMTD("Image width(%d) > height(%d), need to rotate", width, height);
    if (imageData->Rotate(-90.0))
        return true;
    LOGFMTE("The page of %d x %d could not be turned upright", width, height);
    return false;
}

bool Render::FormatInputSize()
{
    int width = static_cast<int>(imageData->GetWidth());
    int height = static_cast<int>(imageData->GetHeight());
    if (width == stdWidth && height == stdHeight)
        return true;
    LOGFMTD("Not standard image width:%d, height:%d.", width, height);
    if (imageData->CenFormat(stdWidth, stdHeight))
        return true;
    LOGFMTE("The page of %d x %d could not be brought to %d x %d", width, height, stdWidth,
            stdHeight);
    return false;
}

bool Render::Rotate180()
{
    if (!jobInfo.NeedRotate())
        return true;
    LOGFMTD("Side: %d, page: %d, Rotate 180 degree", jobInfo.Side(), jobInfo.CurrentPage());
    if (imageData->Rotate(180.0))
        return true;
    LOGFMTE("The page could not be given its half turn");
    return false;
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
        const DataFile file(path.c_str());
        if (!file.IsOpen()) {
            spoolerWarning("Colour management is off: the profile %s cannot be read (%s)",
                           path.c_str(), file.Refusal().c_str());
            return;
        }
    }
    spoolerWarning("Colour management is off: the profiles %s and %s cannot be used together",
                   pathIn.c_str(), pathOut.c_str());
}
