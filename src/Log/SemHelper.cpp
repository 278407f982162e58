#include "Log/SemHelper.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

} // namespace

SemHelper::~SemHelper()
{
    if (m_created)
        sem_destroy(&m_sem);
}

bool SemHelper::create(int initial)
{
    if (m_created) {
        sem_destroy(&m_sem);
        m_created = false;
    }
    if (sem_init(&m_sem, 0, initial > 0 ? initial : 0) != 0)
        return false;
    m_created = true;
    return true;
}

bool SemHelper::wait(int timeoutMs)
{
    if (timeoutMs <= 0) {
        int rc;
        while ((rc = sem_wait(&m_sem)) != 0 && errno == EINTR) {
        }
        return rc == 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::this_thread::sleep_for(kPollInterval);
        if (sem_trywait(&m_sem) == 0)
            return true;
        if (errno != EAGAIN || std::chrono::steady_clock::now() > deadline)
            return false;
    }
}

bool SemHelper::post() { return sem_post(&m_sem) == 0; }
