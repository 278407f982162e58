#include "Command/CupsFilterLink.h"

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <sys/select.h>

#include <cmath>
#include <cstdio>

#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

namespace {

constexpr int kSideChannelReplySize = 1024;

} // namespace

CupsFilterLink::CupsFilterLink(volatile sig_atomic_t* cancelFlag) : m_cancelFlag(cancelFlag) {}

// Standard output is a buffered stream: the bytes leave when its buffer fills,
// when a page ends, when an answer is awaited, or when the process ends.
bool CupsFilterLink::Write(const unsigned char* data, std::size_t length)
{
    const std::size_t written = fwrite(data, 1, length, stdout);
    // A flush that failed earlier (the backend went away) dropped buffered
    // bytes and left the error flag set: nothing written since arrives.
    if (written < length || ferror(stdout)) {
        LOGFMTD("Send data failed, write: %lu, written: %lu)", static_cast<unsigned long>(length),
                static_cast<unsigned long>(written));
        m_reports.ConnectionLost();
        return false;
    }
    return true;
}

bool CupsFilterLink::Flush()
{
    if (fflush(stdout) == 0)
        return true;
    LOGFMTD("Flush standard output failed");
    m_reports.ConnectionLost();
    return false;
}

bool CupsFilterLink::Drain(double seconds)
{
    if (!Flush())
        return false;

    char reply[kSideChannelReplySize];
    int replyLength = kSideChannelReplySize;
    const cups_sc_status_t status =
        cupsSideChannelDoRequest(CUPS_SC_CMD_DRAIN_OUTPUT, reply, &replyLength, seconds);
    if (status == CUPS_SC_STATUS_TIMEOUT) {
        LOGFMTD("cupsSideChannelDoRequest timeout");
        m_reports.NotAnswering(seconds);
        return false;
    }
    if (status == CUPS_SC_STATUS_OK)
        return true;

    // A backend that cannot drain: the printer's answer arriving shows that
    // it got everything.
    LOGFMTD("cupsSideChannelDoRequest result: %d", status);
    const int ready = WaitBackChannel(seconds);
    if (ready == 0) {
        LOGFMTD("Select time out!");
        m_reports.NotAnswering(seconds);
        return false;
    }
    if (ready < 0) {
        LOGFMTD("Fail to select!");
        spoolerError("Reading the printer's answer failed: the job was stopped");
        return false;
    }
    LOGFMTD("data is available, code is %d!", ready);
    return true;
}

long CupsFilterLink::Read(unsigned char* buffer, std::size_t capacity, double seconds)
{
    if (seconds <= 0) {
        const int ready = WaitBackChannel(0);
        if (ready <= 0)
            return ready;
        return cupsBackChannelRead(reinterpret_cast<char*>(buffer), capacity, 0.0);
    }

    // libcups' back-channel read ends its wait on a timeout with a blocking
    // read, so a silent printer is waited for here, within the same limit.
    const int ready = WaitBackChannel(seconds);
    const ssize_t received =
        ready > 0 ? cupsBackChannelRead(reinterpret_cast<char*>(buffer), capacity, seconds) : ready;
    if (received <= 0) {
        LOGFMTD("Receive data failed (cupsBackChannelRead failed)");
        m_reports.NotAnswering(seconds);
        return received < 0 ? -1 : 0;
    }
    m_reports.Answered();
    return static_cast<long>(received);
}

bool CupsFilterLink::Cancelled() const { return m_cancelFlag != nullptr && *m_cancelFlag != 0; }

int CupsFilterLink::WaitBackChannel(double seconds)
{
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(CUPS_BC_FD, &readSet);
    const double whole = std::floor(seconds);
    timeval timeout = {static_cast<time_t>(whole),
                       static_cast<suseconds_t>((seconds - whole) * 1e6)};
    return select(CUPS_BC_FD + 1, &readSet, nullptr, nullptr, &timeout);
}
