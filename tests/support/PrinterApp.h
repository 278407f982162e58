#pragma once
// The printer application for tests: started as a child on a free loopback
// port with every folder it uses (state, spool, socket, logs, the emulator's
// kept jobs) in a private folder, and stopped by its process id.

#include <sys/types.h>

#include <csignal>

#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FilterRunner.h"

namespace kelvo::test {

class PrinterAppServer {
public:
    PrinterAppServer();
    ~PrinterAppServer();
    PrinterAppServer(const PrinterAppServer&) = delete;
    PrinterAppServer& operator=(const PrinterAppServer&) = delete;

    // Empty while the application runs; otherwise why it does not.
    const std::string& error() const { return m_error; }

    // `kelvo-printer-app add`: a printer with a driver ("kelvo_k210c", ...)
    // on a device ("kelvo-emu://ready", ...). True once it is listed.
    bool addPrinter(const std::string& name, const std::string& driver,
                    const std::string& deviceUri);
    // A sub-command of the application (add, submit, status, ...) against it.
    ProgramRun command(std::vector<std::string> argv) const;
    // ipptool with a document and variables against a printer; test files
    // without a folder are the standard ones of ipptool's own folder.
    ProgramRun ipptool(const std::string& printer, const std::vector<std::string>& testFiles,
                       const std::string& document,
                       const std::map<std::string, std::string>& vars = {}) const;

    std::string printerUri(const std::string& printer) const;
    int port() const { return m_port; }
    // The socket of the application's own clients (add, modify, submit, ...).
    std::string domainSocket() const;
    // The signal; true when the application ended within the seconds.
    bool terminate(double seconds, int signal = SIGTERM);
    // True when the application ended within the seconds.
    bool waitForEnd(double seconds);
    // How the application ended, as waitpid tells it.
    int endStatus() const { return m_endStatus; }
    // The processor time the application used so far, in seconds.
    double cpuSeconds() const;
    // The n-th job the emulated printers received (1, 2, ...): its folder.
    std::string emulatorJob(int n) const;
    // The log of a printer's job with this id (job ids count per printer).
    std::string jobLog(const std::string& printer, int job) const;
    std::string serverLog() const; // the application's own log
    // The environment the application and its clients run with.
    const std::map<std::string, std::string>& environment() const { return m_env; }

private:
    bool start();
    void stop();

    TempDir m_root;
    std::map<std::string, std::string> m_env;
    std::string m_error;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_endStatus = 0;
};

std::string printerAppPath();

} // namespace kelvo::test
