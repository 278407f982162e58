#include "Status/StatusHandler.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Command/CmdHandler.h"
#include "Command/PrinterLink.h"
#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

namespace {

// Fields of the 40-byte answer, big-endian.
constexpr int kOffMainStatus = 16;
constexpr int kOffSubStatus = 20;
constexpr int kOffErrorStatus = 24;
constexpr int kOffWarningStatus = 28;
constexpr int kOffRemainBuf = 39;

// The printer is still busy with earlier work while it reports either of these.
constexpr uint32_t kMainStatusBusy = 0x4D000101;
constexpr uint32_t kMainStatusBusyAlt = 0x4D000A01;
constexpr uint32_t kNoError = 0x45000000;
constexpr uint32_t kNoWarning = 0x57000000;

// Printer-state reasons the spooler shows while they hold; their texts are in
// the PPDs.
constexpr const char* kReasonBusy = "kelvo-printer-busy";
constexpr const char* kReasonError = "kelvo-printer-error";

} // namespace

volatile sig_atomic_t* StatusHandler::s_Cancel = nullptr;

uint32_t ByteToUint(const unsigned char* p, int n)
{
    const unsigned count = std::min(static_cast<unsigned>(n), 4u);
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value = (value << 8) | p[i];
    return value;
}

StatusHandler::StatusHandler(volatile sig_atomic_t* cancel) : m_cancel(cancel)
{
    std::memset(m_recvBuf, 0, sizeof m_recvBuf);
    std::memset(m_lastStatus, 0, sizeof m_lastStatus);
}

bool StatusHandler::GetStatus()
{
    unsigned long length = kStatusSize;
    if (!getStatus(m_recvBuf, length))
        return false;
    // getStatus refuses an answer shorter than 40 bytes, so the last status
    // is always one whole answer.
    std::memcpy(m_lastStatus, m_recvBuf, kStatusSize);
    LOGFMTD("Main status: 0x%08x, SubStatus: 0x%08x, Remain buf: %d", MainStatus(), SubStatus(),
            RemainBuf());
    LOGFMTD("Error status: 0x%08x, Warning: 0x%08x", ErrorStatus(), WarningStatus());
    return true;
}

unsigned char& StatusHandler::operator[](int i)
{
    return m_recvBuf[std::clamp(i, 0, kStatusSize - 1)];
}

uint32_t StatusHandler::MainStatus() const { return ByteToUint(m_lastStatus + kOffMainStatus, 4); }

uint32_t StatusHandler::SubStatus() const { return ByteToUint(m_lastStatus + kOffSubStatus, 4); }

uint32_t StatusHandler::ErrorStatus() const
{
    return ByteToUint(m_lastStatus + kOffErrorStatus, 4);
}

uint32_t StatusHandler::WarningStatus() const
{
    return ByteToUint(m_lastStatus + kOffWarningStatus, 4);
}

bool StatusHandler::HasError() const { return ErrorStatus() != kNoError; }

bool StatusHandler::HasWarning() const { return WarningStatus() != kNoWarning; }

int StatusHandler::RemainBuf() const { return m_lastStatus[kOffRemainBuf]; }

bool StatusHandler::IsBufEnough() const { return RemainBuf() > 1; }

// Polls once a second, with no limit, while the printer is busy or its buffer
// is nearly full; errors and warnings do not stop the wait.
bool StatusHandler::Check()
{
    while (!JobCancelled()) {
        sleep(1);
        // The signal that cancels the job also ends the pause early.
        if (JobCancelled())
            break;
        if (!GetStatus())
            return false;
        ReportError();
        const uint32_t mainStatus = MainStatus();
        if (mainStatus == kMainStatusBusy || mainStatus == kMainStatusBusyAlt) {
            ReportBusy(true);
            continue;
        }
        if (!IsBufEnough()) {
            ReportBusy(true);
            continue;
        }
        ReportBusy(false);
        return true;
    }
    return true;
}

// The filter's flag, the job's own, or the cancellation a front end running
// several jobs reports through the job's link.
bool StatusHandler::JobCancelled() const
{
    if (s_Cancel != nullptr && *s_Cancel != 0)
        return true;
    if (m_cancel != nullptr && *m_cancel != 0)
        return true;
    return CurrentPrinterLink().Cancelled();
}

// The spooler hears of a change only, not of every poll.
void StatusHandler::ReportBusy(bool busy)
{
    if (busy == m_busyReported)
        return;
    m_busyReported = busy;
    if (busy) {
        spoolerSetState(kReasonBusy);
        spoolerInfo("The printer is busy: waiting until it is ready");
    } else {
        spoolerClearState(kReasonBusy);
    }
}

void StatusHandler::ReportError()
{
    const bool error = HasError();
    if (error)
        spoolerWarning("The printer reports error code 0x%08x", ErrorStatus());
    if (error == m_errorReported)
        return;
    m_errorReported = error;
    if (error)
        spoolerSetState(kReasonError);
    else
        spoolerClearState(kReasonError);
}
