#pragma once

#include <pthread.h>

// Owns one POSIX thread that runs the derived object's run().
class ThreadHelper {
public:
    ThreadHelper() = default;
    virtual ~ThreadHelper() = default;
    ThreadHelper(const ThreadHelper&) = delete;
    ThreadHelper& operator=(const ThreadHelper&) = delete;

    // Creates the thread with default attributes.
    bool start();
    // Joins the thread.
    bool wait();

protected:
    virtual void run() = 0;

private:
    static void* threadProc(void* self);

    pthread_t m_thread {};
    bool m_started = false;
};
