/*
 * Runs the shared page steps first, then reverses the scanlines if the model's rendered order is
 * not top first.
 */
#include "Render/Render210.h"

#include "Image/ximage.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"

bool Render210::RenderPage(xImage* page)
{
    LOGFMTD("Render210 render page");
    if (!Render::RenderPage(page))
        return false;
    LOGFMTD("Printer is K210C, need to filp vertical");
    return ToRowOrder(*page, kRasterRows, RowOrderOf(m_model, CardPicture::RenderedPage));
}
