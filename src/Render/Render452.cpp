/*
 * Adds only a log line; the base steps decide the result.
 */
#include "Render/Render452.h"

#include "Log/log4z.h"

bool Render452::RenderPage(xImage* page)
{
    LOGFMTD("Render452 render page");
    return Render::RenderPage(page);
}
