#include "JobMessages.h"

namespace {

// The reasons the card printers' status gives, as the core names them.
constexpr const char* kBusy = "kelvo-printer-busy";
constexpr const char* kError = "kelvo-printer-error";
constexpr const char* kNotAnswering = "offline-report";

} // namespace

JobMessages::JobMessages(pappl_job_t* job) : m_job(job), m_printer(papplJobGetPrinter(job))
{
    // Busy and error are found again by the job's own status queries; a
    // printer that stopped answering stays offline until it answers.
    papplPrinterSetReasons(m_printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OTHER);
}

void JobMessages::Error(const std::string& text)
{
    papplLogJob(m_job, PAPPL_LOGLEVEL_ERROR, "%s", text.c_str());
    papplJobSetMessage(m_job, "%s", text.c_str());
    papplJobSetReasons(m_job, PAPPL_JREASON_ERRORS_DETECTED, PAPPL_JREASON_NONE);
}

void JobMessages::Warning(const std::string& text)
{
    papplLogJob(m_job, PAPPL_LOGLEVEL_WARN, "%s", text.c_str());
    papplJobSetMessage(m_job, "%s", text.c_str());
    papplJobSetReasons(m_job, PAPPL_JREASON_WARNINGS_DETECTED, PAPPL_JREASON_NONE);
    m_lastWarning = text;
}

// While the printer reports an error code, the job's message keeps naming
// it, up to the job's last message.
void JobMessages::Info(const std::string& text)
{
    papplLogJob(m_job, PAPPL_LOGLEVEL_INFO, "%s", text.c_str());
    if (m_error && !m_errorText.empty())
        papplJobSetMessage(m_job, "%s (%s)", text.c_str(), m_errorText.c_str());
    else
        papplJobSetMessage(m_job, "%s", text.c_str());
}

void JobMessages::SetState(const std::string& reason)
{
    if (reason == kBusy)
        m_busy = true;
    else if (reason == kError) {
        // The printer's status names the code in the warning just before.
        m_error = true;
        m_errorText = m_lastWarning;
    } else if (reason == kNotAnswering)
        m_offline = true;
    papplLogJob(m_job, PAPPL_LOGLEVEL_INFO, "Printer state: +%s", reason.c_str());
    UpdateReasons();
}

void JobMessages::ClearState(const std::string& reason)
{
    if (reason == kBusy)
        m_busy = false;
    else if (reason == kError)
        m_error = false;
    else if (reason == kNotAnswering)
        m_offline = false;
    papplLogJob(m_job, PAPPL_LOGLEVEL_INFO, "Printer state: -%s", reason.c_str());
    UpdateReasons();
}

// The printer's status has no IPP keyword of its own for busy or for its
// error codes: both show as 'other' (the code is in the job's message and
// the log); a printer that does not answer is 'offline'.
void JobMessages::UpdateReasons()
{
    pappl_preason_t add = PAPPL_PREASON_NONE;
    pappl_preason_t remove = PAPPL_PREASON_NONE;
    (m_busy || m_error ? add : remove) |= PAPPL_PREASON_OTHER;
    (m_offline ? add : remove) |= PAPPL_PREASON_OFFLINE;
    papplPrinterSetReasons(m_printer, add, remove);
}

void JobMessages::Page(int page, int copies)
{
    papplLogJob(m_job, PAPPL_LOGLEVEL_INFO, "Printed page %d (%d cop%s)", page, copies,
                copies == 1 ? "y" : "ies");
}
