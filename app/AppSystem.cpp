#include "AppSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DocumentFormats.h"
#include "EndSignals.h"
#include "JobLog.h"
#include "ModelDrivers.h"
#include "VendorOptions.h"

namespace {

constexpr const char* kName = "kelvo-printer-app";
// Where the library puts a root server's files.
constexpr const char* kRootStateDir = "/var/lib";
constexpr const char* kRootSpoolDir = "/var/spool";
constexpr const char* kRootSocketDir = "/run";

std::string option(const char* name, int numOptions, cups_option_t* options)
{
    const char* value = cupsGetOption(name, numOptions, options);
    return value != nullptr ? value : "";
}

pappl_loglevel_t logLevel(const std::string& value)
{
    if (value == "fatal")
        return PAPPL_LOGLEVEL_FATAL;
    if (value == "error")
        return PAPPL_LOGLEVEL_ERROR;
    if (value == "info")
        return PAPPL_LOGLEVEL_INFO;
    if (value == "debug")
        return PAPPL_LOGLEVEL_DEBUG;
    return PAPPL_LOGLEVEL_WARN;
}

// The server-options keywords, as the library's own server reads them.
pappl_soptions_t serverOptions(const std::string& value)
{
    struct Keyword {
        const char* name;
        pappl_soptions_t set;
        pappl_soptions_t clear;
    };
    static const Keyword keywords[] = {
        {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST, PAPPL_SOPTIONS_NONE},
        {"no-multi-queue", PAPPL_SOPTIONS_NONE, PAPPL_SOPTIONS_MULTI_QUEUE},
        {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET, PAPPL_SOPTIONS_NONE},
        {"usb-printer", PAPPL_SOPTIONS_USB_PRINTER, PAPPL_SOPTIONS_NONE},
        {"no-web-interface", PAPPL_SOPTIONS_NONE, PAPPL_SOPTIONS_WEB_INTERFACE},
        {"web-log", PAPPL_SOPTIONS_WEB_LOG, PAPPL_SOPTIONS_NONE},
        {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, PAPPL_SOPTIONS_NONE},
        {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE, PAPPL_SOPTIONS_NONE},
        {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, PAPPL_SOPTIONS_NONE},
        {"no-tls", PAPPL_SOPTIONS_NO_TLS, PAPPL_SOPTIONS_NONE},
    };
    int options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    std::istringstream list(value);
    std::string word;
    while (std::getline(list, word, ',')) {
        if (word == "none")
            options = PAPPL_SOPTIONS_NONE;
        for (const Keyword& keyword : keywords) {
            if (word == keyword.name)
                options = (options | keyword.set) & ~keyword.clear;
        }
    }
    return static_cast<pappl_soptions_t>(options);
}

bool isFolder(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// ~/.config, made when missing; empty when there is no home folder.
std::string userConfigFolder()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return "";
    const std::string folder = std::string(home) + "/.config";
    if (!isFolder(folder) && mkdir(folder.c_str(), 0700) != 0)
        return "";
    return folder;
}

// The places the library's own server uses, so that a server started before
// keeps its printers and jobs.
std::string spoolFolder()
{
    if (const char* snap = std::getenv("SNAP_COMMON"))
        return std::string(snap) + "/" + kName + ".d";
    if (getuid() == 0 && isFolder(kRootSpoolDir))
        return std::string(kRootSpoolDir) + "/" + kName;
    const std::string config = userConfigFolder();
    if (!config.empty())
        return config + "/" + kName + ".d";
    return std::string(papplGetTempDir()) + "/" + kName + std::to_string(getuid()) + ".d";
}

std::string stateFile()
{
    if (const char* snap = std::getenv("SNAP_COMMON")) {
        if (isFolder(snap))
            return std::string(snap) + "/" + kName + ".state";
    } else if (getuid() == 0 && isFolder(kRootStateDir)) {
        return std::string(kRootStateDir) + "/" + kName + ".state";
    } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && isFolder(xdg)) {
        return std::string(xdg) + "/" + kName + ".state";
    } else if (const std::string config = userConfigFolder(); !config.empty()) {
        return config + "/" + kName + ".state";
    }
    return std::string(papplGetTempDir()) + "/" + kName + std::to_string(getuid()) + ".state";
}

std::string domainSocket()
{
    if (getuid() != 0)
        return std::string(papplGetTempDir()) + "/" + kName + std::to_string(getuid()) + ".sock";
    if (const char* snap = std::getenv("SNAP_COMMON"))
        return std::string(snap) + "/" + kName + ".sock";
    return std::string(kRootSocketDir) + "/" + kName + ".sock";
}

// The state goes to a new file that replaces the old one only once written
// and on disk: a crash or kill at any moment leaves one whole state.
bool writeState(pappl_system_t* system, const std::string& path)
{
    const std::string written = path + ".new";
    if (!papplSystemSaveState(system, written.c_str()))
        return false;
    const int fd = open(written.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    if (!synced || rename(written.c_str(), path.c_str()) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state in \"%s\": %s",
                 path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// How a save in a child went, its exit status.
enum SaveEnd { kSaved = 0, kSaveFailed = 1, kServerEnded = 2 };

// In the child that writes the state: it ends with the server, or by itself
// a moment after the time limit, whatever lock it waits for (a stuck child
// left behind would keep the server's port and connections open). Once the
// server has ended the library deletes its printers, and a state copied
// then would lack them: only the library's last save writes it then.
SaveEnd writeStateAsChild(pappl_system_t* system, const std::string& path, pid_t parent,
                          std::chrono::seconds limit, bool last)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return kSaveFailed;
    std::signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(static_cast<unsigned>(limit.count()) + 1);
    if (!last && !papplSystemIsRunning(system))
        return kServerEnded;
    return writeState(system, path) ? kSaved : kSaveFailed;
}

void cancelAllJobs(pappl_system_t* system)
{
    papplSystemIteratePrinters(
        system, [](pappl_printer_t* printer, void*) { papplPrinterCancelAllJobs(printer); },
        nullptr);
}

bool anyActiveJob(pappl_system_t* system)
{
    bool active = false;
    papplSystemIteratePrinters(
        system,
        [](pappl_printer_t* printer, void* any) {
            if (papplPrinterGetNumberOfActiveJobs(printer) > 0)
                *static_cast<bool*>(any) = true;
        },
        &active);
    return active;
}

// A job that has ended closes its printer's device holding the printer's
// lock (the emulated device writes its previews then): a save copied from the
// server meanwhile would wait for that lock for ever. Waits until every
// printer's lock can be taken, or the time is up.
void waitForPrinterLocks(pappl_system_t* system, std::chrono::steady_clock::time_point until)
{
    auto taken = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    // Left waiting if a lock is never given back; the process ends anyway.
    std::thread([system, taken] {
        papplSystemIteratePrinters(
            system, [](pappl_printer_t* printer, void*) { papplPrinterIsAcceptingJobs(printer); },
            nullptr);
        taken->set_value();
    }).detach();
    done.wait_until(until);
}

// A cancelled job stops at its next look at its flag, within a second; one
// that has not by then is ended with the process, as the spooler ends a
// filter.
void stopJobs(pappl_system_t* system)
{
    constexpr auto kJobsEnd = std::chrono::seconds(1);
    cancelAllJobs(system);
    const auto until = std::chrono::steady_clock::now() + kJobsEnd;
    while (anyActiveJob(system) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waitForPrinterLocks(system, until);
}

// As it ends the library deletes the system while its clients' threads may
// still use it (each one locks the system as it closes), which can crash the
// process. With the state saved nothing is left to do: the process ends
// instead.
[[noreturn]] void endServer(bool saved)
{
    StopJobLog(); // the log's last lines
    _exit(saved ? 0 : 1);
}

// The library saves its state holding its system lock and taking each
// printer's lock in turn, while a raster job refused because its printer is
// busy holds the printer's lock and waits for the system's: in one process
// the two can wait for each other for ever, and every client hangs. The
// state is written instead by a child process, a snapshot of this one. A
// child that finds a lock taken at the moment of the copy waits for ever;
// it is stopped after a time limit and the state is written again. The
// server itself never waits for the library's locks to save.
class StateSaver {
public:
    StateSaver(pappl_system_t* system, std::string path)
        : m_system(system), m_path(std::move(path)), m_thread([this] { run(); })
    {
        m_thread.detach();
    }

    // From the library's save callback: while the server runs the state is
    // written by the saver's thread. Once asked to shut down, the library
    // saves the changes a last time as its server ends, or not at all if
    // this call took them: it then deletes the system, its printers first,
    // and a state copied meanwhile would lack them. So a call after the
    // request ends the jobs, saves and ends the process here.
    bool Save()
    {
        if (papplSystemIsShutdown(m_system)) {
            stopJobs(m_system);
            SaveAndEnd(true);
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending = true;
        m_wake.notify_one();
        return true;
    }

    // The state saved a last time, then the process ends, without waiting
    // for the library's own end. No save of the saver's thread begins after
    // it: cut off with the process, it would leave its new file behind.
    // Returns only when the server has ended at a shutdown request in the
    // meantime: the library saves and ends it then.
    void SaveAndEnd(bool last = false)
    {
        std::lock_guard<std::mutex> guard(m_saving);
        const SaveEnd end = retrySaves(kTriesAtEnd, kChildLimitAtEnd, last);
        if (end != kServerEnded)
            endServer(end == kSaved);
    }

    // The process ends as the library deletes the system, after the saves
    // begun.
    [[noreturn]] void End()
    {
        std::lock_guard<std::mutex> guard(m_saving);
        endServer(true);
    }

    pappl_system_t* System() const { return m_system; }

private:
    // A save takes milliseconds; a child still at it after this waits for a
    // lock that no thread of its own will ever give back. As the server ends
    // a stuck child is given up sooner, so that the process ends within
    // seconds; each try copies the server at another moment.
    static constexpr auto kChildLimit = std::chrono::seconds(3);
    static constexpr int kTries = 10;
    static constexpr auto kChildLimitAtEnd = std::chrono::seconds(1);
    static constexpr int kTriesAtEnd = 3;

    // The state written by a child; failed when it was stopped.
    SaveEnd saveInChild(std::chrono::seconds childLimit, bool last)
    {
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child < 0) {
            papplLog(m_system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state: %s",
                     std::strerror(errno));
            return kSaveFailed;
        }
        if (child == 0)
            _exit(writeStateAsChild(m_system, m_path, parent, childLimit, last));
        const auto limit = std::chrono::steady_clock::now() + childLimit;
        int status = 0;
        for (;;) {
            const pid_t ended = waitpid(child, &status, WNOHANG);
            if (ended == child)
                break;
            if (ended < 0 && errno != EINTR)
                return kSaveFailed;
            if (std::chrono::steady_clock::now() >= limit) {
                kill(child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                papplLog(m_system, PAPPL_LOGLEVEL_WARN,
                         "Saving the state took too long; it is saved again");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const SaveEnd end = WIFEXITED(status) && WEXITSTATUS(status) <= kServerEnded
                                ? static_cast<SaveEnd>(WEXITSTATUS(status))
                                : kSaveFailed;
        if (end == kSaveFailed)
            unlink((m_path + ".new").c_str());
        return end;
    }

    // One save at a time: the saver's thread and the last save write the
    // same files.
    void saveWithRetries()
    {
        std::lock_guard<std::mutex> guard(m_saving);
        retrySaves(kTries, kChildLimit, false);
    }

    SaveEnd retrySaves(int tries, std::chrono::seconds childLimit, bool last)
    {
        for (int attempt = 1; attempt <= tries; ++attempt) {
            const SaveEnd end = saveInChild(childLimit, last);
            if (end != kSaveFailed)
                return end;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        papplLog(m_system, PAPPL_LOGLEVEL_ERROR,
                 "The state could not be saved in \"%s\"; it is saved at the next change",
                 m_path.c_str());
        return kSaveFailed;
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return m_pending; });
                m_pending = false;
            }
            saveWithRetries();
        }
    }

    pappl_system_t* m_system;
    std::string m_path;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_pending = false;
    std::mutex m_saving;
    std::thread m_thread;
};

bool saveState(pappl_system_t*, void* saver) { return static_cast<StateSaver*>(saver)->Save(); }

// The library makes its domain socket writable by everyone and trusts every
// connection on it: it is made its owner's alone as soon as the server runs.
bool closeDomainSocket(pappl_system_t* system, void* data)
{
    const std::string& path = *static_cast<const std::string*>(data);
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 && errno != ENOENT)
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to restrict \"%s\": %s", path.c_str(),
                 std::strerror(errno));
    return false;
}

// The kernel's name of a TCP end in /proc/net/tcp and tcp6: the address's
// 32-bit words in memory order as hexadecimal, then the port.
std::string procAddress(const http_addr_t& address)
{
    char text[64] = "";
    if (address.addr.sa_family == AF_INET) {
        std::snprintf(text, sizeof text, "%08X:%04X", address.ipv4.sin_addr.s_addr,
                      ntohs(address.ipv4.sin_port));
    } else if (address.addr.sa_family == AF_INET6) {
        uint32_t words[4];
        std::memcpy(words, &address.ipv6.sin6_addr, sizeof words);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2],
                      words[3], ntohs(address.ipv6.sin6_port));
    }
    return text;
}

// The user whose process holds the other end of a loopback connection, from
// the kernel's table of TCP sockets; false when it is not found.
bool loopbackPeerUser(pappl_client_t* client, uid_t& user)
{
    http_t* http = papplClientGetHTTP(client);
    http_addr_t* peer = httpGetAddress(http);
    if (peer == nullptr || !httpAddrLocalhost(peer))
        return false;
    http_addr_t local {};
    socklen_t length = sizeof local;
    if (getsockname(httpGetFd(http), &local.addr, &length) != 0)
        return false;
    const std::string peerName = procAddress(*peer);
    const std::string localName = procAddress(local);
    const char* table = peer->addr.sa_family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp";
    std::ifstream sockets(table);
    std::string line;
    std::getline(sockets, line); // column names
    while (std::getline(sockets, line)) {
        std::istringstream fields(line);
        std::string slot, localEnd, remoteEnd, state, queues, timer, retransmits;
        long uid = -1;
        fields >> slot >> localEnd >> remoteEnd >> state >> queues >> timer >> retransmits >> uid;
        if (fields && localEnd == peerName && remoteEnd == localName) {
            user = static_cast<uid_t>(uid);
            return true;
        }
    }
    return false;
}

// The login of a local user, with their primary group.
bool loginOf(uid_t user, std::string& name, gid_t& group)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    name = found->pw_name;
    group = found->pw_gid;
    return true;
}

bool inGroup(const std::string& login, gid_t primary, gid_t group)
{
    if (group == static_cast<gid_t>(-1))
        return false;
    if (primary == group)
        return true;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (getgrouplist(login.c_str(), primary, groups.data(), &count) < 0)
        return false;
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// The admin group the system was given, by name.
std::string& adminGroupName()
{
    static std::string name;
    return name;
}

// Without the library's PAM login, the library asks here about every request
// on a network interface: for the admin group, changes to printers and
// defaults are allowed to the administrator only, a local process of root, of
// the user the server runs as, or of a member of the admin group; printing is
// everyone's, unless the printer names a group for it.
http_status_t authorizeClient(pappl_client_t* client, const char* group, gid_t groupId, void*)
{
    // A local user is known by their login, which owns the jobs they submit.
    uid_t user = 0;
    std::string login;
    gid_t primary = 0;
    const bool local = loopbackPeerUser(client, user) && loginOf(user, login, primary);
    if (local)
        papplClientSetUsername(client, login.c_str());
    const bool admin = group != nullptr && adminGroupName() == group;
    if (!admin && group == nullptr)
        return HTTP_STATUS_CONTINUE;
    if (!local)
        return HTTP_STATUS_FORBIDDEN;
    if (inGroup(login, primary, groupId) || (admin && (user == 0 || user == getuid())))
        return HTTP_STATUS_CONTINUE;
    papplLogClient(client, PAPPL_LOGLEVEL_INFO, "User \"%s\" is not in group \"%s\".",
                   login.c_str(), group);
    return HTTP_STATUS_FORBIDDEN;
}

// At SIGTERM or SIGINT the jobs are cancelled, and once none is active (or
// after a second) the state is saved and the process ends: the server ends
// within seconds and releases its port. (The library, told itself, would
// wait up to a minute for the jobs, then delete the system under its
// clients' threads.) A shutdown request goes to the library, which ends once
// no job is active: its jobs are cancelled too.
void endAtSignal(int signal, void* data)
{
    auto* saver = static_cast<StateSaver*>(data);
    pappl_system_t* system = saver->System();
    papplLog(system, PAPPL_LOGLEVEL_INFO, "%s: the jobs are cancelled, the state saved.",
             strsignal(signal));
    stopJobs(system);
    saver->SaveAndEnd();
}

bool cancelJobsAtShutdown(pappl_system_t* system, void*)
{
    if (papplSystemIsShutdown(system))
        cancelAllJobs(system);
    return true;
}

// Printers are deleted while the system is not running as it loads its
// state, and once it has run: after a shutdown request with no change left
// to save the library deletes the system, its printers first. The process
// ends at the first, once the saves begun have ended.
std::atomic<StateSaver*> s_saver {nullptr};

void endWithTheSystem(pappl_printer_t* printer, pappl_pr_driver_data_t*)
{
    StateSaver* saver = s_saver;
    if (saver != nullptr && !papplSystemIsRunning(papplPrinterGetSystem(printer)))
        saver->End();
}

bool fillDriverData(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs, void* cbData)
{
    if (!FillDriverData(system, driverName, deviceUri, deviceId, data, attrs, cbData))
        return false;
    data->delete_cb = endWithTheSystem;
    return true;
}

// The web interface names the vendor settings and their choices with the
// PPDs' texts, in every language the library speaks (the texts are English).
// The strings are merged into the library's languages and their resource
// goes again: the library lists the language of every strings resource in
// printer-strings-languages-supported, adding that attribute to the printer
// anew at every request, so that it would soon list it twice.
void addVendorTexts(pappl_system_t* system)
{
    static const std::string strings = VendorStrings();
    for (const char* language : {"de", "en", "es", "fr", "it", "ja", "nb-NO", "pl", "tr"}) {
        const std::string path = std::string("/kelvo-") + language + ".strings";
        papplSystemAddStringsData(system, path.c_str(), language, strings.c_str());
        papplSystemRemoveResource(system, path.c_str());
    }
}

} // namespace

pappl_system_t* CreateAppSystem(int numOptions, cups_option_t* options, void*)
{
    const std::string port = option("server-port", numOptions, options);
    char* end = nullptr;
    errno = 0;
    const long portNumber = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
    if (portNumber < 0 || portNumber > 65535 || errno == ERANGE || (end != nullptr && *end)) {
        std::fprintf(stderr, "%s: Bad 'server-port' value.\n", kName);
        return nullptr;
    }
    std::string spool = option("spool-directory", numOptions, options);
    if (spool.empty())
        spool = spoolFolder();
    const std::string logFile = option("log-file", numOptions, options);
    const std::string authService = option("auth-service", numOptions, options);

    pappl_system_t* system =
        papplSystemCreate(serverOptions(option("server-options", numOptions, options)), kName,
                          static_cast<int>(portNumber), "_print,_universal", spool.c_str(),
                          logFile.empty() ? nullptr : logFile.c_str(),
                          logLevel(option("log-level", numOptions, options)),
                          authService.empty() ? nullptr : authService.c_str(), false);
    if (system == nullptr)
        return nullptr;

    // The administrators: the admin group named, else the system's printer
    // administrators.
    adminGroupName() = option("admin-group", numOptions, options);
    if (adminGroupName().empty())
        adminGroupName() = "lpadmin";
    papplSystemSetAdminGroup(system, adminGroupName().c_str());
    if (authService.empty() || authService == "none")
        papplSystemSetAuthCallback(system, "Basic", authorizeClient, nullptr);
    const std::string hostName = option("server-hostname", numOptions, options);
    if (!hostName.empty())
        papplSystemSetHostName(system, hostName.c_str());
    // Only the loopback interface unless the administrator names an address
    // ("*" for every interface).
    if (cupsGetOption("private-server", numOptions, options) == nullptr) {
        const std::string listen = option("listen-hostname", numOptions, options);
        papplSystemAddListeners(system, listen.empty() ? "localhost" : listen.c_str());
    }

    AddDocumentFilters(system);
    addVendorTexts(system);
    // The drivers are known before the saved printers are made again.
    papplSystemSetPrinterDrivers(system, DriverCount(), Drivers(), nullptr, nullptr, fillDriverData,
                                 nullptr);
    const std::string state = stateFile();
    papplSystemLoadState(system, state.c_str());
    // Lives as long as the process: the library calls it up to its end.
    static StateSaver* saver = new StateSaver(system, state);
    papplSystemSetSaveCallback(system, saveState, saver);
    static const std::string socket = domainSocket();
    papplSystemAddTimerCallback(system, 0, 0, closeDomainSocket, const_cast<std::string*>(&socket));
    papplSystemAddTimerCallback(system, 0, 1, cancelJobsAtShutdown, nullptr);
    SetEndAtSignal(endAtSignal, saver);
    s_saver = saver;
    return system;
}
