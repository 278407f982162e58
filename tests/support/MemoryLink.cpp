/*
 * Plays the printer's side of a link from buffers. Each Drain notes how much was written and moves
 * the next scripted answer to the unread bytes, from which Read serves; an empty Read adds its
 * wait to a counter instead of sleeping.
 */
#include "support/MemoryLink.h"

#include <algorithm>
#include <cstring>

namespace kelvo::test {

bool MemoryLink::Write(const unsigned char* data, std::size_t length)
{
    // With a limit of 10 and 8 bytes kept, room is 2: a write of 5 keeps 2 and fails. The min
    // stops the unsigned difference from wrapping if the limit is lowered later.
    const std::size_t room = writeLimit - std::min(writeLimit, m_written.size());
    m_written.insert(m_written.end(), data, data + std::min(length, room));
    if (length > room) {
        m_reports.ConnectionLost();
        return false;
    }
    return true;
}

bool MemoryLink::Drain(double)
{
    m_drains.push_back(m_written.size());
    if (!answers.empty()) {
        m_unread.insert(m_unread.end(), answers.front().begin(), answers.front().end());
        answers.pop_front();
    }
    return true;
}

long MemoryLink::Read(unsigned char* buffer, std::size_t capacity, double seconds)
{
    if (m_unread.empty()) {
        if (seconds > 0) {
            m_secondsWaited += seconds;
            m_reports.NotAnswering(seconds);
        }
        return 0;
    }
    const std::size_t count = std::min(capacity, m_unread.size());
    std::memcpy(buffer, m_unread.data(), count);
    m_unread.erase(m_unread.begin(), m_unread.begin() + static_cast<long>(count));
    if (seconds > 0)
        m_reports.Answered();
    return static_cast<long>(count);
}

} // namespace kelvo::test
