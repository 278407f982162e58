/*
 * Wraps a pthread mutex and offers Scoped, which gives the lock back on every way out of a block,
 * early returns included.
 */
#pragma once

#include <pthread.h>

// A plain (not recursive) mutex.
class LockHelper {
public:
    LockHelper();
    ~LockHelper();
    LockHelper(const LockHelper&) = delete;
    LockHelper& operator=(const LockHelper&) = delete;

    void lock();
    void unLock();

    // Holds the lock for one scope.
    class Scoped {
    public:
        explicit Scoped(LockHelper& lock) : m_lock(lock) { m_lock.lock(); }
        ~Scoped() { m_lock.unLock(); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        // Only a reference, so the LockHelper must outlive the Scoped.
        LockHelper& m_lock;
    };

private:
    pthread_mutex_t m_mutex;
};
