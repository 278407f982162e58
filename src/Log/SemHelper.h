#pragma once

#include <semaphore.h>

// An unnamed, process-private counting semaphore.
class SemHelper {
public:
    SemHelper() = default;
    ~SemHelper();
    SemHelper(const SemHelper&) = delete;
    SemHelper& operator=(const SemHelper&) = delete;

    // (Re)initialises the semaphore with max(initial, 0).
    bool create(int initial);
    // timeoutMs <= 0 blocks; otherwise gives up after timeoutMs.
    bool wait(int timeoutMs);
    bool post();

private:
    sem_t m_sem;
    bool m_created = false;
};
