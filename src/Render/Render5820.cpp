#include "Render/Render5820.h"

#include "Log/log4z.h"

void Render5820::RenderPage(xImage* page)
{
    LOGFMTD("Render5820 render page");
    Render210RW::RenderPage(page);
}
