/*
 * Starts a thread on run() and joins it.
 */
#include "Log/ThreadHelper.h"

bool ThreadHelper::start()
{
    if (pthread_create(&m_thread, nullptr, threadProc, this) != 0)
        return false;
    m_started = true;
    return true;
}

bool ThreadHelper::wait()
{
    if (!m_started)
        return false;
    // Cleared before the join, so a second wait() returns false instead of joining twice.
    m_started = false;
    return pthread_join(m_thread, nullptr) == 0;
}

void* ThreadHelper::threadProc(void* self)
{
    static_cast<ThreadHelper*>(self)->run();
    return nullptr;
}
