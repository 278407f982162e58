#include "Command/PrinterLink.h"

#include "Command/CupsFilterLink.h"

namespace {

thread_local PrinterLink* s_currentLink = nullptr;

} // namespace

PrinterLink& CurrentPrinterLink()
{
    if (s_currentLink != nullptr)
        return *s_currentLink;
    // Code that runs before a job installs its link (and the tests of single
    // commands) talks to the printer the way the filter does.
    static CupsFilterLink processLink(nullptr);
    return processLink;
}

ScopedPrinterLink::ScopedPrinterLink(PrinterLink& link) : m_previous(s_currentLink)
{
    s_currentLink = &link;
}

ScopedPrinterLink::~ScopedPrinterLink() { s_currentLink = m_previous; }
