#include "Render/Render210.h"

#include "Image/ximage.h"
#include "Log/log4z.h"
#include "Render/RowOrder.h"

void Render210::RenderPage(xImage* page)
{
    LOGFMTD("Render210 render page");
    if (page == nullptr)
        return;
    Render::RenderPage(page);
    LOGFMTD("Printer is K210C, need to filp vertical");
    ToRowOrder(*page, kRasterRows, RowOrderOf(m_model, CardPicture::RenderedPage));
}
