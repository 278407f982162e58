/*
 * Runs a cupsd of its own for a test and drives it with the normal CUPS client programs. The
 * constructor makes a private folder, configure fills it with links and configuration files, and
 * start forks the scheduler and waits for its socket; the first step that fails leaves its reason
 * in m_error. After that a test adds a queue, prints to it, waits for the job by its id and reads
 * the captured stream or the logs. Clients and status requests reach the scheduler through the
 * same unix socket, m_socket. The destructor ends the child and then deletes the folder.
 */
#include "support/Spooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "support/ChildProcess.h"
#include "support/FilterRunner.h"

namespace fs = std::filesystem;

namespace kelvo::test {

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kSystemServerBin = "/usr/lib/cups";
// The user the scheduler runs filters and backends as when it runs as root.
constexpr const char* kSpoolerUser = "lp";

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Folders the scheduler's filters and backends write into must belong to
// the user they run as.
bool giveToSpoolerUser(const std::string& path)
{
    // Without root no change of owner is made: the folders already belong to the user who runs the
    // test, and configure writes no User line either.
    if (geteuid() != 0)
        return true;
    const passwd* user = getpwnam(kSpoolerUser);
    return user != nullptr && chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

// Runs argv with CUPS_SERVER set; standard output and error together.
std::string runClient(const std::vector<std::string>& argv, const std::string& server)
{
    // Only the text comes back, not the exit status, so callers judge success by what the client
    // printed.
    return runProgram(argv, {{"CUPS_SERVER", server}}).output;
}

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

} // namespace

// The path is appended as it stands, so it must begin with a slash; a slash at its end is kept.
std::string stagedPath(const std::string& pathUnderRoot)
{
    return std::string(KELVO_BUILD_DIR) + "/stage" + pathUnderRoot;
}

PrivateSpooler::PrivateSpooler()
{
    // Under the build tree, not /tmp: the scheduler refuses programs below a
    // folder that others may write to.
    const std::string parent = std::string(KELVO_BUILD_DIR) + "/spooler-runs";
    fs::create_directories(parent);
    std::string tmpl = parent + "/cupsd-XXXXXX";
    // mkdtemp replaces the X's inside tmpl itself, so tmpl holds the real path afterwards. On
    // failure m_root stays empty, which tells the destructor that there is nothing to delete.
    if (mkdtemp(tmpl.data()) == nullptr) {
        m_error = "cannot make the spooler's folder";
        return;
    }
    m_root = tmpl;
    // mkdtemp makes the folder for its owner alone; the filters and backends, which run as another
    // user under root, must be able to pass through it.
    chmod(m_root.c_str(), 0755);
    m_socket = m_root + "/cups.sock";
    if (configure())
        start();
}

PrivateSpooler::~PrivateSpooler()
{
    // The scheduler has to end first, as it keeps writing to its logs and spool in the folder. The
    // removal reports through ec because an exception must not leave a destructor.
    stop();
    std::error_code ec;
    if (!m_root.empty())
        fs::remove_all(m_root, ec);
}

// Must run before start, which hands cupsd the two files written here. Failing to hand over a
// folder returns false with m_error set; a failing folder or link operation throws instead.
bool PrivateSpooler::configure()
{
    for (const char* dir : {"conf", "spool", "cache", "state", "log", "tmp", "capture", "kelvolog",
                            "emu", "serverbin", "serverbin/filter", "serverbin/backend"})
        fs::create_directories(m_root + "/" + dir);
    for (const char* dir : {"tmp", "capture", "kelvolog", "emu"}) {
        if (!giveToSpoolerUser(m_root + "/" + dir)) {
            m_error = std::string("cannot hand ") + dir + " to the spooler's user";
            return false;
        }
    }
    // The system's own programs, with this project's staged filter and backends beside them.
    const std::string serverBin = m_root + "/serverbin";
    // These folders are linked whole. The filter and backend folders are real ones, because they
    // mix the system's entries with staged ones and need a link for each program.
    for (const char* dir : {"cgi-bin", "daemon", "driver", "monitor", "notifier"})
        fs::create_directory_symlink(std::string(kSystemServerBin) + "/" + dir,
                                     serverBin + "/" + dir);
    // A filter installed on the system (the driver package) gives way to the staged one.
    for (const auto& entry : fs::directory_iterator(std::string(kSystemServerBin) + "/filter")) {
        // Linking both would fail, since create_symlink throws when the name already exists.
        if (entry.path().filename() != "rastertokelvo")
            fs::create_symlink(entry.path(),
                               serverBin + "/filter/" + entry.path().filename().string());
    }
    fs::create_symlink(stagedPath("/usr/lib/cups/filter/rastertokelvo"),
                       serverBin + "/filter/rastertokelvo");
    for (const auto& entry : fs::directory_iterator(stagedPath("/usr/lib/cups/backend")))
        fs::create_symlink(entry.path(),
                           serverBin + "/backend/" + entry.path().filename().string());
    fs::create_symlink(std::string(KELVO_SOURCE_DIR) + "/tests/support/kelvo-capture",
                       serverBin + "/backend/kelvo-capture");
    // IPP Everywhere queues reach their printer through the system's ipp backend.
    fs::create_symlink(std::string(kSystemServerBin) + "/backend/ipp", serverBin + "/backend/ipp");

    const std::string conf = m_root + "/conf";
    // Every folder the scheduler writes to is named here, because a setting left out would fall
    // back to the system's own path.
    std::string files =
        "ServerRoot " + conf + "\n" + "ServerBin " + serverBin + "\n" +
        "DataDir /usr/share/cups\n" + "RequestRoot " + m_root + "/spool\n" + "CacheDir " + m_root +
        "/cache\n" + "StateDir " + m_root + "/state\n" + "TempDir " + m_root + "/tmp\n" +
        "AccessLog " + m_root + "/log/access_log\n" + "ErrorLog " + m_root + "/log/error_log\n" +
        "PageLog " + m_root + "/log/page_log\n" + "SystemGroup root\n" +
        // Filters see only the variables set here (not in cupsd.conf).
        "SetEnv KELVO_LOG_DIR " + m_root + "/kelvolog\n" + "SetEnv KELVO_DATA_DIR " +
        stagedPath("/opt/tavorex/") + "\n" + "SetEnv KELVO_EMU_DIR " + emulatorDir() + "\n";
    // Must name the same user that giveToSpoolerUser handed the folders to, or filters and
    // backends could not write there.
    if (geteuid() == 0)
        files += std::string("User ") + kSpoolerUser + "\nGroup " + kSpoolerUser + "\n";
    writeText(conf + "/cups-files.conf", files);
    writeText(conf + "/cupsd.conf", "Listen " + m_socket + "\n" +
                                        "Browsing No\n"
                                        "WebInterface No\n"
                                        "LogLevel debug\n"
                                        "JobRetryLimit 0\n"
                                        "PreserveJobHistory Yes\n"
                                        "<Policy default>\n"
                                        "<Limit All>\n"
                                        "Order deny,allow\n"
                                        "</Limit>\n"
                                        "</Policy>\n");
    return true;
}

bool PrivateSpooler::start()
{
    const std::string conf = m_root + "/conf";
    // The child becomes cupsd while the parent polls. m_pid is kept even when the wait below runs
    // out, so that stop can still end the child.
    m_pid = fork();
    if (m_pid == 0) {
        // A test that crashes leaves no scheduler behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int log =
            open((m_root + "/log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Messages cupsd prints before its error log is open land in cupsd.out, which the parent
        // quotes when the start fails.
        dup2(log, 1);
        dup2(log, 2);
        // With -f cupsd stays in the foreground, so the forked process remains the scheduler and
        // m_pid stays valid for waitpid and stop.
        execl(kCupsd, kCupsd, "-f", "-c", (conf + "/cupsd.conf").c_str(), "-s",
              (conf + "/cups-files.conf").c_str(), nullptr);
        // Reached only if execl failed. _exit skips the exit handlers and buffered output copied
        // from the test process; the parent then sees an ended child.
        _exit(127);
    }
    // Ready once a client can connect to its socket.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        // Checked before each connection attempt, so a scheduler that rejects its configuration is
        // reported at once instead of after 200 tries with pauses of 50 ms, about 10 seconds. The
        // child is reaped here and its number may be given to another process, so m_pid is
        // cleared.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = "cupsd ended at start: " + readFile(m_root + "/log/cupsd.out") +
                      readFile(m_root + "/log/error_log");
            return false;
        }
        // The connection is only a probe and closes at the end of this pass.
        std::unique_ptr<http_t, HttpClose> http(httpConnect2(
            m_socket.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr));
        if (http)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_error = "cupsd did not open its socket";
    return false;
}

void PrivateSpooler::stop() { stopChild(m_pid); }

bool PrivateSpooler::addQueue(const std::string& queue, const std::string& model,
                              const std::string& deviceUri)
{
    const std::string uri = deviceUri.empty() ? "kelvo-capture:" + m_root + "/capture" : deviceUri;
    // The -E must follow -p: there it enables the queue and lets it accept jobs, while before -p
    // it would ask for encryption.
    command({"lpadmin", "-p", queue, "-E", "-v", uri, "-P",
             stagedPath("/usr/share/cups/model/kelvo/" + model + ".ppd"), "-o",
             "printer-error-policy=abort-job"});
    // lpadmin's result is not looked at; the queue counts as added once lpstat lists it.
    return command({"lpstat", "-p", queue}).find("printer " + queue) != std::string::npos;
}

// The scheduler answers lpadmin at once and makes the PPD from the printer's
// attributes in the background: a job sent before it has loaded that PPD is
// printed as on a printer without one (in grey, none of the PPD's options).
// The queue's make and model are those of the made PPD once it is loaded.
bool PrivateSpooler::addEverywhereQueue(const std::string& queue, const std::string& printerUri)
{
    command({"lpadmin", "-p", queue, "-E", "-v", printerUri, "-m", "everywhere"});
    // 600 tries with pauses of 50 ms allow at least 30 seconds, plus the time the lpoptions runs
    // take.
    for (int i = 0; i < 600; ++i) {
        if (command({"lpoptions", "-p", queue}).find(" - IPP Everywhere") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int PrivateSpooler::print(const std::string& queue, const std::string& file,
                          const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {"lp", "-d", queue};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    const std::string said = command(argv);
    std::smatch match;
    // lp answers with a line such as "request id is q-12 (1 file(s))", from which 12 is taken. Any
    // other answer, such as an error message, gives -1.
    if (!std::regex_search(said, match, std::regex("request id is " + queue + "-([0-9]+)")))
        return -1;
    return std::stoi(match[1].str());
}

// Asks for the job's attributes about every 100 ms until its state is final or the time is up. On
// a timeout the state from the last answer is kept, so a job still processing comes back with
// state 5 and timedOut set. If no connection can be made, it returns at once with timedOut set and
// state 0.
SpoolerJob PrivateSpooler::waitForJob(int id, double timeoutSeconds)
{
    SpoolerJob job;
    job.id = id;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::unique_ptr<http_t, HttpClose> http(httpConnect2(m_socket.c_str(), 0, nullptr, AF_LOCAL,
                                                         HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
    if (!http) {
        job.timedOut = true;
        return job;
    }
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    while (std::chrono::steady_clock::now() < deadline) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        // cupsDoRequest frees the request itself, so only the response gets an owner here.
        std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(http.get(), request, "/"));
        if (response) {
            ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
            // An answer without a job-state counts as 0, which is below the final states and leads
            // to another try.
            job.state = state ? ippGetInteger(state, 0) : 0;
            // Pending (3), held (4) and processing (5) lie below IPP_JSTATE_STOPPED (6), so those
            // jobs are asked about again.
            if (job.state >= IPP_JSTATE_STOPPED) {
                if (ipp_attribute_t* a =
                        ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT))
                    job.stateMessage = ippGetString(a, 0, nullptr);
                if (ipp_attribute_t* a =
                        ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
                    for (int i = 0; i < ippGetCount(a); ++i)
                        job.stateReasons +=
                            (i ? "," : "") + std::string(ippGetString(a, i, nullptr));
                }
                if (ipp_attribute_t* a = ippFindAttribute(
                        response.get(), "job-impressions-completed", IPP_TAG_INTEGER))
                    job.impressions = ippGetInteger(a, 0);
                return job;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    job.timedOut = true;
    return job;
}

// Finds a stream only for queues added without a device URI, since addQueue points just those at
// this capture folder.
std::string PrivateSpooler::capturedStream(int id) const
{
    return readFile(m_root + "/capture/job-" + std::to_string(id) + ".prn");
}

// CUPS_SERVER is set to the private socket, which keeps lpadmin, lp and the others away from the
// system's scheduler.
std::string PrivateSpooler::command(const std::vector<std::string>& argv) const
{
    return runClient(argv, m_socket);
}

std::string PrivateSpooler::filterLog() const { return readFile(m_root + "/kelvolog/cp.log"); }

std::string PrivateSpooler::schedulerLog() const { return readFile(m_root + "/log/error_log"); }

} // namespace kelvo::test
