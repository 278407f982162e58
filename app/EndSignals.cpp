/*
 * One detached thread loops in sigwait and hands each signal to the callback stored under the
 * lock, or ends the process while none is stored.
 */
#include "EndSignals.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

std::mutex s_lock;
EndAtSignal s_end = nullptr;
void* s_data = nullptr;

sigset_t endSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// The signal's default action: the process ends, killed by it.
[[noreturn]] void endByDefault(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    // The raised signal would stay pending while blocked, so this thread unblocks it, after the
    // default action is set.
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    std::_Exit(128 + signal); // not reached: the signal is delivered to this thread
}

void takeSignals()
{
    const sigset_t signals = endSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            continue;
        EndAtSignal end = nullptr;
        void* data = nullptr;
        {
            // Both values are copied as a pair and the lock is released before the call, so the
            // callback may itself use SetEndAtSignal without deadlock.
            std::lock_guard<std::mutex> guard(s_lock);
            end = s_end;
            data = s_data;
        }
        if (end == nullptr)
            endByDefault(signal);
        end(signal, data);
    }
}

} // namespace

void TakeEndSignals()
{
    const sigset_t signals = endSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(takeSignals).detach();
}

void SetEndAtSignal(EndAtSignal end, void* data)
{
    std::lock_guard<std::mutex> guard(s_lock);
    s_end = end;
    s_data = data;
}
