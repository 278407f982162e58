/*
 * Runs the printer application as a server in a private folder and drives it with its own
 * sub-commands and with ipptool. The constructor builds one environment, and the server and the
 * programs run later all get it, so they agree on state, socket and log folders. start picks a
 * port, forks the server and returns once both its port and its socket accept connections. A pid
 * above 0 stands for a child not yet reaped; the methods that reap it reset it to -1.
 */
#include "support/PrinterApp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"

namespace kelvo::test {

namespace {

// Port and address go in network byte order; port 0 asks bind to choose one.
sockaddr_in loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port no one listens on now, as the kernel hands it out.
int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    // getsockname reads back the port that bind chose for port 0. The result stays 0 if either
    // call fails.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Tries a connection and drops it at once, so the server sees a client that sends nothing.
bool accepting(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool accepting(const std::string& socketPath)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero. Linux has 108 bytes here, so 107 characters still
    // fit.
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    // copy adds no closing zero; it comes from the zeroed address above.
    socketPath.copy(address.sun_path, socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

std::string printerAppPath() { return std::string(KELVO_BUILD_DIR) + "/app/kelvo-printer-app"; }

PrinterAppServer::PrinterAppServer()
{
    const std::string& root = m_root.path();
    // These must exist before the start: the server's output is opened in /log, and the
    // environment below points into them.
    for (const char* folder : {"/state", "/tmp", "/log", "/emu"})
        mkdir((root + folder).c_str(), 0700);
    // The library keeps its state, spool folder and socket below SNAP_COMMON
    // when it is set (whatever the user), else below the user's folders.
    m_env = {{"SNAP_COMMON", root + "/state"},  {"XDG_CONFIG_HOME", root + "/state"},
             {"HOME", root + "/state"},         {"TMPDIR", root + "/tmp"},
             {"KELVO_EMU_DIR", root + "/emu"},  {"KELVO_LOG_DIR", root + "/log/"},
             {"KELVO_DATA_DIR", buildDataDir()}};
    start();
}

PrinterAppServer::~PrinterAppServer() { stop(); }

// Can run again after stop: it asks for a port anew but keeps the folders, so a restarted server
// finds the state of the one before. On failure it returns false with the reason in m_error.
bool PrinterAppServer::start()
{
    m_port = freeLoopbackPort();
    const std::string port = "server-port=" + std::to_string(m_port);
    const std::string logFile = "log-file=" + m_root.path() + "/log/server.log";
    m_pid = fork();
    if (m_pid == 0) {
        // A test that crashes leaves no application behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open((m_root.path() + "/log/server.out").c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        for (const auto& [name, value] : m_env)
            setenv(name.c_str(), value.c_str(), 1);
        const std::string app = printerAppPath();
        // Plain IPP on the loopback interface: no certificate to make.
        execl(app.c_str(), app.c_str(), "server", "-o", port.c_str(), "-o",
              "listen-hostname=localhost", "-o", "server-options=no-tls", "-o", logFile.c_str(),
              "-o", "log-level=debug", nullptr);
        _exit(127);
    }
    // 200 tries 50 ms apart make about 10 seconds.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        // Looks for an early end first, so a server that failed to start is reported with its
        // output and not as a timeout.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error =
                "the application ended at start: " + readFile(m_root.path() + "/log/server.out") +
                serverLog();
            return false;
        }
        // The sub-commands reach it through its socket, made after the port:
        // one that finds no socket starts a server of its own, which would
        // keep the test's pipe open.
        if (accepting(m_port) && accepting(domainSocket()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The child is still running here and m_pid keeps its number, so stop can end it.
    m_error = "the application did not listen on port " + std::to_string(m_port) + " and " +
              domainSocket();
    return false;
}

void PrinterAppServer::stop() { stopChild(m_pid); }

// Sends the given signal and waits, with no SIGKILL to follow: after false from a timeout the
// server is still owned here and stop can end it.
bool PrinterAppServer::terminate(double seconds, int signal)
{
    if (m_pid <= 0)
        return false;
    kill(m_pid, signal);
    return waitForEnd(seconds);
}

bool PrinterAppServer::waitForEnd(double seconds)
{
    if (m_pid <= 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Keeps the raw wait status, to be read with WIFEXITED and its like. The reaped pid is
        // then forgotten, so a later stop does nothing.
        if (waitpid(m_pid, &m_endStatus, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

double PrinterAppServer::cpuSeconds() const
{
    // utime and stime, the 14th and 15th fields, counted after the command name.
    const std::string stat = readFile("/proc/" + std::to_string(m_pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so the last ')'
    // is the one that ends it. A process that is gone gives an empty text and 0 seconds.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    double ticks = 0;
    // The text after ") " begins with field 3, hence the start at 3. 150 ticks in field 14 and 50
    // in field 15 make 2 seconds at 100 ticks a second.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// start waits on this path, so it must match where the server puts its socket. User 1000 gets
// kelvo-printer-app1000.sock in TMPDIR.
std::string PrinterAppServer::domainSocket() const
{
    // Below SNAP_COMMON for root, in the temporary folder for a user.
    if (getuid() == 0)
        return m_env.at("SNAP_COMMON") + "/kelvo-printer-app.sock";
    return m_env.at("TMPDIR") + "/kelvo-printer-app" + std::to_string(getuid()) + ".sock";
}

bool PrinterAppServer::addPrinter(const std::string& name, const std::string& driver,
                                  const std::string& deviceUri)
{
    command({"add", "-d", name, "-m", driver, "-v", deviceUri});
    const std::string listed = command({"printers"}).output;
    // Success is judged by the listing and not by the exit status of add. The line feed keeps
    // "card" from matching "card2".
    return listed.find(name + "\n") != std::string::npos;
}

ProgramRun PrinterAppServer::command(std::vector<std::string> argv) const
{
    // argv is taken by value so that the program can be put in front without touching the caller's
    // list.
    argv.insert(argv.begin(), printerAppPath());
    return runProgram(argv, m_env);
}

ProgramRun PrinterAppServer::ipptool(const std::string& printer,
                                     const std::vector<std::string>& testFiles,
                                     const std::string& document,
                                     const std::map<std::string, std::string>& vars) const
{
    // Options come first, then the printer's URI, then the test files, as ipptool expects. -T
    // limits the wait to 60 seconds, -f names the document and a -d pair defines a variable for
    // the test files.
    std::vector<std::string> argv = {"ipptool", "-t", "-T", "60", "-f", document};
    for (const auto& [name, value] : vars) {
        argv.push_back("-d");
        argv.push_back(name + "=" + value);
    }
    argv.push_back(printerUri(printer));
    argv.insert(argv.end(), testFiles.begin(), testFiles.end());
    return runProgram(argv, m_env);
}

std::string PrinterAppServer::printerUri(const std::string& printer) const
{
    // The host is the one given as listen-hostname in start, and the port changes with a restart,
    // so a URI should be asked for after it.
    return "ipp://localhost:" + std::to_string(m_port) + "/ipp/print/" + printer;
}

std::string PrinterAppServer::emulatorJob(int n) const
{
    // The server hands KELVO_EMU_DIR on from m_env, which places the emulator's jobs in this
    // folder.
    return m_root.path() + "/emu/job-" + std::to_string(n);
}

std::string PrinterAppServer::jobLog(const std::string& printer, int job) const
{
    // Empty while the job has no log file.
    return readFile(m_root.path() + "/log/kelvo-printer-app/" + printer + "-job-" +
                    std::to_string(job) + ".log");
}

std::string PrinterAppServer::serverLog() const
{
    return readFile(m_root.path() + "/log/server.log");
}

} // namespace kelvo::test
