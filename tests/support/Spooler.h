#pragma once
// A private CUPS scheduler for tests: its own configuration, spool, cache,
// state and log folders under the build tree, a unix socket instead of a
// port, and the staged install of this project (build/stage) as its filter,
// backend and PPD source. No system file is read for configuration or
// written; the scheduler is started as a child and stopped by its process id.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvo::test {

// What the spooler says of a job once it has ended.
struct SpoolerJob {
    int id = -1;
    // IPP job-state: 6 stopped (the scheduler stops a job whose filter
    // failed), 7 canceled, 8 aborted, 9 completed.
    int state = 0;
    std::string stateMessage; // job-printer-state-message, "Status:" in lpstat -l
    std::string stateReasons; // job-state-reasons, comma-separated
    int impressions = -1;     // job-impressions-completed
    bool timedOut = false;

    bool completed() const { return state == 9; }
};

class PrivateSpooler {
public:
    PrivateSpooler();
    ~PrivateSpooler();
    PrivateSpooler(const PrivateSpooler&) = delete;
    PrivateSpooler& operator=(const PrivateSpooler&) = delete;

    // Empty while the scheduler runs; otherwise why it does not.
    const std::string& error() const { return m_error; }

    // Adds an enabled queue for one of the bundled PPDs ("k210c", "k210rw",
    // "q452", "vu5820"). The device is the capture backend unless a device
    // URI is given; a failed job aborts (the queue's error policy).
    bool addQueue(const std::string& queue, const std::string& model,
                  const std::string& deviceUri = "");
    // `lpadmin -m everywhere`: an IPP Everywhere queue of the printer at
    // printerUri, once the scheduler has made and loaded its PPD.
    bool addEverywhereQueue(const std::string& queue, const std::string& printerUri);
    // `lp -d queue options... file`: the job id, or -1.
    int print(const std::string& queue, const std::string& file,
              const std::vector<std::string>& options = {});
    // Waits until the job has ended: completed, aborted, canceled, or stopped
    // after a failure.
    SpoolerJob waitForJob(int id, double timeoutSeconds = 90);

    // The bytes the capture backend received for a job.
    std::string capturedStream(int id) const;
    // A client command (lpstat, lpoptions, ...) run against this scheduler:
    // its standard output and error.
    std::string command(const std::vector<std::string>& argv) const;

    std::string filterLog() const;    // the filter's cp.log of the last job
    std::string schedulerLog() const; // error_log
    const std::string& root() const { return m_root; }
    const std::string& socketPath() const { return m_socket; }
    // Where the emulator backend keeps its jobs (KELVO_EMU_DIR).
    std::string emulatorDir() const { return m_root + "/emu"; }

private:
    bool configure();
    bool start();
    void stop();

    std::string m_root;
    std::string m_socket;
    std::string m_error;
    pid_t m_pid = -1;
};

// The staged install of the build tree: the same files `cmake --install`
// puts under / (filter, backends, PPDs, data), under build/stage.
std::string stagedPath(const std::string& pathUnderRoot);

} // namespace kelvo::test
