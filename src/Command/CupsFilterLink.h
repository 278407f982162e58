#pragma once
// The CUPS filter's link: commands and image data go to standard output, from
// where the backend carries them to the printer; in bidirectional jobs the
// backend is asked through the side channel to drain its output and the
// printer's answer is read from the back channel. The spooler hears on
// standard error when the printer stops answering or the backend goes away.

#include <csignal>

#include "Command/LinkReports.h"
#include "Command/PrinterLink.h"

class CupsFilterLink : public PrinterLink {
public:
    // cancelFlag: the job's flag, set by SIGTERM or a failed page; null for a
    // link that is never cancelled.
    explicit CupsFilterLink(volatile sig_atomic_t* cancelFlag);

    bool Write(const unsigned char* data, std::size_t length) override;
    bool Flush() override;
    bool Drain(double seconds) override;
    long Read(unsigned char* buffer, std::size_t capacity, double seconds) override;
    bool Cancelled() const override;

private:
    enum class Wait { Ready, TimedOut, Failed, Cancelled };
    // Waits at most `seconds` until fd can be read; a cancelled job ends the
    // wait, and says nothing of the printer.
    Wait WaitReadable(int fd, double seconds) const;

    volatile sig_atomic_t* m_cancelFlag;
    LinkReports m_reports;
};
