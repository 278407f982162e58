#pragma once
// The emulated printer as a network printer: it listens on a loopback TCP
// port, takes each connection as one job (as card printers take raw jobs on
// port 9100), answers on the connection as soon as a command that the host
// may wait for is whole (8 bytes, the next status for a status query, nothing
// when silent) and keeps every job in the job root when one is given.

#include <csignal>
#include <string>

#include "EmuScenario.h"

namespace kelvo::printer {

class NetworkPrinter {
public:
    // Listens on 127.0.0.1:port (0: a port the kernel chooses). False, with
    // the reason in error, when it cannot.
    bool listen(int port, std::string& error);
    int port() const { return m_port; }

    // Serves one connection after the other until stop is set; jobRoot empty
    // keeps no job. False when waiting for a connection failed.
    bool serve(const Scenario& scenario, const std::string& jobRoot,
               const volatile std::sig_atomic_t& stop);

    ~NetworkPrinter();

private:
    void serveJob(int connection, const Scenario& scenario, const std::string& jobRoot,
                  const volatile std::sig_atomic_t& stop);

    int m_listener = -1;
    int m_port = 0;
    unsigned m_jobs = 0;
};

} // namespace kelvo::printer
