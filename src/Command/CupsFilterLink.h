#pragma once
// The CUPS filter's link: commands and image data go to standard output, from
// where the backend carries them to the printer; in bidirectional jobs the
// backend is asked through the side channel to drain its output and the
// printer's answer is read from the back channel. The spooler hears on
// standard error when the printer stops answering or the backend goes away.

#include <array>
#include <csignal>
#include <cstddef>

#include "Command/LinkReports.h"
#include "Command/PrinterLink.h"

class CupsFilterLink : public PrinterLink {
public:
    // cancelFlag: the job's flag, set by SIGTERM or a failed page; null for a
    // link that is never cancelled.
    explicit CupsFilterLink(volatile sig_atomic_t* cancelFlag);
    // What is still kept back goes out when the link ends.
    ~CupsFilterLink() override;
    CupsFilterLink(const CupsFilterLink&) = delete;
    CupsFilterLink& operator=(const CupsFilterLink&) = delete;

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
    // Writes what is kept back, then `length` bytes of data, to standard
    // output in as few calls as the pipe takes.
    bool WriteOut(const unsigned char* data, std::size_t length);

    volatile sig_atomic_t* m_cancelFlag;
    // Commands are small and the pictures after them large: the commands are
    // kept back here and leave in one call with the picture that follows, so a
    // card side leaves in a few writes while the filter holds only this much.
    std::array<unsigned char, 16 * 1024> m_kept;
    std::size_t m_keptLength = 0;
    // Once a write failed nothing more is sent: the printer would get a
    // stream with a hole in it.
    bool m_writeFailed = false;
    LinkReports m_reports;
};
