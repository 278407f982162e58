#include "Command/CupsFilterLink.h"

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Job/SpoolerMessage.h"
#include "Log/log4z.h"

namespace {

constexpr int kSideChannelReplySize = 1024;
// A wait looks at the job's cancel flag this often.
constexpr long long kCancelCheckMilliseconds = 100;

} // namespace

CupsFilterLink::CupsFilterLink(volatile sig_atomic_t* cancelFlag) : m_cancelFlag(cancelFlag) {}

CupsFilterLink::~CupsFilterLink() { Flush(); }

// The bytes leave when the kept commands and the data no longer fit beside
// each other, when a page ends, when an answer is awaited, or when the link
// ends.
bool CupsFilterLink::Write(const unsigned char* data, std::size_t length)
{
    if (m_writeFailed)
        return false;
    if (length == 0)
        return true;
    if (length <= m_kept.size() - m_keptLength) {
        std::memcpy(m_kept.data() + m_keptLength, data, length);
        m_keptLength += length;
        return true;
    }
    return WriteOut(data, length);
}

bool CupsFilterLink::Flush()
{
    if (m_writeFailed)
        return false;
    return WriteOut(nullptr, 0);
}

bool CupsFilterLink::WriteOut(const unsigned char* data, std::size_t length)
{
    iovec parts[2] = {{m_kept.data(), m_keptLength}, {const_cast<unsigned char*>(data), length}};
    iovec* part = parts;
    int count = 2;
    const std::size_t total = m_keptLength + length;
    std::size_t written = 0;
    while (written < total) {
        const ssize_t n = writev(STDOUT_FILENO, part, count);
        if (n < 0 && errno == EINTR && !Cancelled())
            continue;
        if (n < 0) {
            m_writeFailed = true;
            // A cancelled job's write ends quietly: nothing is wrong with
            // the printer.
            if (Cancelled())
                return false;
            LOGFMTD("Send data failed, write: %lu, written: %lu)",
                    static_cast<unsigned long>(total), static_cast<unsigned long>(written));
            m_reports.ConnectionLost();
            return false;
        }
        // A pipe may take part of the bytes: go on after them.
        std::size_t advance = static_cast<std::size_t>(n);
        written += advance;
        while (count > 0 && advance >= part->iov_len) {
            advance -= part->iov_len;
            ++part;
            --count;
        }
        if (count > 0) {
            part->iov_base = static_cast<unsigned char*>(part->iov_base) + advance;
            part->iov_len -= advance;
        }
    }
    m_keptLength = 0;
    return true;
}

bool CupsFilterLink::Drain(double seconds)
{
    if (!Flush())
        return false;

    // The request and its reply as libcups' cupsSideChannelDoRequest makes
    // them, with a wait for the reply that a cancelled job ends.
    cups_sc_status_t status = CUPS_SC_STATUS_TIMEOUT;
    if (cupsSideChannelWrite(CUPS_SC_CMD_DRAIN_OUTPUT, CUPS_SC_STATUS_NONE, nullptr, 0, seconds) ==
        0) {
        const Wait replied = WaitReadable(CUPS_SC_FD, seconds);
        if (replied == Wait::Cancelled)
            return false;
        char reply[kSideChannelReplySize];
        int replyLength = kSideChannelReplySize;
        cups_sc_command_t command = CUPS_SC_CMD_NONE;
        if (replied == Wait::Ready &&
            cupsSideChannelRead(&command, &status, reply, &replyLength, 0.0) != 0)
            status = CUPS_SC_STATUS_TIMEOUT;
        else if (replied == Wait::Ready && command != CUPS_SC_CMD_DRAIN_OUTPUT)
            status = CUPS_SC_STATUS_BAD_MESSAGE;
    }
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
    const Wait ready = WaitReadable(CUPS_BC_FD, seconds);
    if (ready == Wait::Cancelled)
        return false;
    if (ready == Wait::TimedOut) {
        LOGFMTD("Select time out!");
        m_reports.NotAnswering(seconds);
        return false;
    }
    if (ready == Wait::Failed) {
        LOGFMTD("Fail to select!");
        spoolerError("Reading the printer's answer failed: the job was stopped");
        return false;
    }
    LOGFMTD("data is available, code is %d!", 1);
    return true;
}

long CupsFilterLink::Read(unsigned char* buffer, std::size_t capacity, double seconds)
{
    // libcups' back-channel read ends its wait on a timeout with a blocking
    // read, so the printer is waited for here, within the same limit.
    const Wait ready = WaitReadable(CUPS_BC_FD, std::max(seconds, 0.0));
    if (ready == Wait::Cancelled)
        return -1;
    if (seconds <= 0) {
        if (ready != Wait::Ready)
            return ready == Wait::Failed ? -1 : 0;
        return cupsBackChannelRead(reinterpret_cast<char*>(buffer), capacity, 0.0);
    }
    const ssize_t received =
        ready == Wait::Ready
            ? cupsBackChannelRead(reinterpret_cast<char*>(buffer), capacity, seconds)
            : (ready == Wait::Failed ? -1 : 0);
    if (received <= 0) {
        LOGFMTD("Receive data failed (cupsBackChannelRead failed)");
        m_reports.NotAnswering(seconds);
        return received < 0 ? -1 : 0;
    }
    m_reports.Answered();
    return static_cast<long>(received);
}

bool CupsFilterLink::Cancelled() const { return m_cancelFlag != nullptr && *m_cancelFlag != 0; }

// Polls in short slices, so that a cancelled job stops waiting at once even
// when its signal arrived just before a slice began; a slice the signal
// interrupts is simply taken again.
CupsFilterLink::Wait CupsFilterLink::WaitReadable(int fd, double seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    for (;;) {
        if (Cancelled())
            return Wait::Cancelled;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int slice =
            static_cast<int>(std::clamp<long long>(left.count(), 0, kCancelCheckMilliseconds));
        pollfd wanted {fd, POLLIN, 0};
        const int ready = poll(&wanted, 1, slice);
        if (ready > 0)
            return (wanted.revents & POLLNVAL) != 0 ? Wait::Failed : Wait::Ready;
        if (ready < 0 && errno != EINTR)
            return Wait::Failed;
        if (ready == 0 && slice == 0)
            return Wait::TimedOut;
    }
}
