#include "Render/Render210RW.h"

#include "Log/log4z.h"

void Render210RW::RenderPage(xImage* page)
{
    LOGFMTD("Render210RW render page");
    Render::RenderPage(page);
}
