#include "Log/SemHelper.h"

#include <cerrno>
#include <ctime>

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
    // One wait up to the deadline in place of 50 ms polls: the semaphore is
    // taken as soon as it is posted, and the time limit is the same.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    while ((rc = sem_clockwait(&m_sem, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

bool SemHelper::post() { return sem_post(&m_sem) == 0; }
