/*
 * Logs its name and passes on the base steps' result unchanged.
 */
#include "Render/Render210RW.h"

#include "Log/log4z.h"

bool Render210RW::RenderPage(xImage* page)
{
    LOGFMTD("Render210RW render page");
    return Render::RenderPage(page);
}
