/*
 * Goes through Render210RW's override, so a page logs both renderers' names.
 */
#include "Render/Render5820.h"

#include "Log/log4z.h"

bool Render5820::RenderPage(xImage* page)
{
    LOGFMTD("Render5820 render page");
    return Render210RW::RenderPage(page);
}
