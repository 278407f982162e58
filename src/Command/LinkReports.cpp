/*
 * Turns link events into spooler errors and a printer-state reason. Two flags let a lost
 * connection and the first answer through once per object, while each call for a silent printer is
 * reported anew.
 */
#include "Command/LinkReports.h"

#include "Job/SpoolerMessage.h"

namespace {

// Printer-state reason while the printer does not answer.
constexpr const char* kNotAnswering = "offline-report";

} // namespace

void LinkReports::ConnectionLost()
{
    if (m_connectionLostReported)
        return;
    m_connectionLostReported = true;
    spoolerError("The connection to the printer was closed: the job was stopped");
}

void LinkReports::NotAnswering(double seconds)
{
    spoolerSetState(kNotAnswering);
    spoolerError("The printer stopped answering (nothing within %.0f seconds): the job was stopped",
                 seconds);
}

void LinkReports::Answered()
{
    if (m_answered)
        return;
    m_answered = true;
    spoolerClearState(kNotAnswering);
}
