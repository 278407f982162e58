#pragma once
// The emulated printer as a network printer for tests: `kelvo-emu --listen 0
// DEVICE-URI` started as a child on a loopback port it chooses, keeping every
// job in a private folder, and stopped by its process id.

#include <sys/types.h>

#include <string>

#include "support/FilterRunner.h"

namespace kelvo::test {

class EmulatedNetworkPrinter {
public:
    // deviceUri names the scenario (kelvo-emu://ready, kelvo-emu://busy?cards=N, ...).
    explicit EmulatedNetworkPrinter(const std::string& deviceUri = "kelvo-emu://ready");
    ~EmulatedNetworkPrinter();
    EmulatedNetworkPrinter(const EmulatedNetworkPrinter&) = delete;
    EmulatedNetworkPrinter& operator=(const EmulatedNetworkPrinter&) = delete;

    // Empty while it listens; otherwise why it does not.
    const std::string& error() const { return m_error; }
    // socket://127.0.0.1:PORT
    std::string uri() const;
    // The folder of the n-th job it received (1, 2, ...), once it was kept.
    std::string job(int n) const;
    // The n-th job's stream, waiting a little for the job to be kept.
    std::string stream(int n) const;
    // What it printed on standard output and error.
    std::string output() const;

private:
    TempDir m_root;
    std::string m_error;
    int m_port = 0;
    pid_t m_pid = -1;
};

std::string emulatorPath();

} // namespace kelvo::test
