#pragma once
// State that belongs to one job, not to the process. A process that runs
// several jobs at once, each on a thread of its own, installs every job's own
// instance on the job's thread for the job's lifetime; a thread that installed
// none (the filter's one job) uses one of its own.

template <typename State> class JobLocal {
public:
    // The calling thread's job's instance.
    static State& Get() { return t_installed != nullptr ? *t_installed : OwnOfThread(); }

    // Installs state for the calling thread for the scope's lifetime and puts
    // the previous one back at its end.
    class Scope {
    public:
        explicit Scope(State& state) : m_previous(t_installed) { t_installed = &state; }
        ~Scope() { t_installed = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        State* m_previous;
    };

private:
    static State& OwnOfThread()
    {
        thread_local State own;
        return own;
    }

    static inline thread_local State* t_installed = nullptr;
};
