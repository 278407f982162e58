#include "Render/Render452.h"

#include "Log/log4z.h"

void Render452::RenderPage(xImage* page)
{
    LOGFMTD("Render452 render page");
    Render::RenderPage(page);
}
