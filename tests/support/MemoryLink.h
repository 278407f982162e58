#pragma once
// A printer link held in memory, for driving the senders and the card
// printers inside a test process: it keeps every byte written, answers from a
// script, and lets time pass only on paper, so a wait for an answer that
// never comes ends at its deadline at once.

#include <cstddef>
#include <deque>
#include <limits>
#include <vector>

#include "Command/LinkReports.h"
#include "Command/PrinterLink.h"

namespace kelvo::test {

class MemoryLink : public PrinterLink {
public:
    using Bytes = std::vector<unsigned char>;

    // The printer's answers, one per drain, in order: it answers once it has
    // everything written so far. When they run out the printer is silent.
    std::deque<Bytes> answers;
    // The connection closes after this many bytes: later writes fail.
    std::size_t writeLimit = std::numeric_limits<std::size_t>::max();
    bool cancelled = false;

    bool Write(const unsigned char* data, std::size_t length) override;
    bool Drain(double seconds) override;
    long Read(unsigned char* buffer, std::size_t capacity, double seconds) override;
    bool Cancelled() const override { return cancelled; }

    const Bytes& written() const { return m_written; }
    // The stream offset of every drain, in order.
    const std::vector<std::size_t>& drains() const { return m_drains; }
    // The time a real link would have spent waiting for answers that never came.
    double secondsWaited() const { return m_secondsWaited; }

    // The 8 bytes with which the printer acknowledges a command.
    static Bytes ack() { return Bytes(8, 0); }

private:
    Bytes m_written;
    std::vector<std::size_t> m_drains;
    Bytes m_unread; // answer bytes not read yet
    double m_secondsWaited = 0;
    LinkReports m_reports;
};

} // namespace kelvo::test
