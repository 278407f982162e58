/*
 * Runs the emulator as a child and finds it through what it prints. The constructor sends its
 * output to a file in the private folder and polls that file for the port; the uri, job folders
 * and streams then follow from the port and the folder. The destructor stops the child before the
 * folder is removed, as members are destroyed after its body.
 */
#include "support/NetworkPrinter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/ChildProcess.h"

namespace kelvo::test {

std::string emulatorPath() { return std::string(KELVO_BUILD_DIR) + "/tools/emu/kelvo-emu"; }

EmulatedNetworkPrinter::EmulatedNetworkPrinter(const std::string& deviceUri)
{
    const std::string jobs = m_root.file("jobs");
    const std::string out = m_root.file("output");
    mkdir(jobs.c_str(), 0700);
    m_pid = fork();
    if (m_pid == 0) {
        // Lets the kernel end the emulator when the test dies without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("KELVO_EMU_DIR", jobs.c_str(), 1);
        const std::string emu = emulatorPath();
        execl(emu.c_str(), emu.c_str(), "--listen", "0", deviceUri.c_str(), nullptr);
        _exit(127);
    }
    // It names its port once it listens.
    for (int i = 0; i < 200 && m_port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // m_port stays 0, and the loop goes on, until the text before the number matches; 200
        // tries 25 ms apart make about 5 seconds.
        std::sscanf(output().c_str(), "kelvo-emu: listening on 127.0.0.1:%d", &m_port);
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // The child is reaped here, so stopChild must not wait for or signal this pid any
            // more.
            m_pid = -1;
            break;
        }
    }
    if (m_port == 0)
        m_error = "the emulated network printer did not listen: " + output();
}

EmulatedNetworkPrinter::~EmulatedNetworkPrinter() { stopChild(m_pid); }

std::string EmulatedNetworkPrinter::uri() const
{
    return "socket://127.0.0.1:" + std::to_string(m_port);
}

std::string EmulatedNetworkPrinter::job(int n) const
{
    return m_root.file("jobs/job-" + std::to_string(n));
}

std::string EmulatedNetworkPrinter::stream(int n) const
{
    // The listing is written after the stream: once it is there, so is the stream.
    const std::string listing = job(n) + "/listing.txt";
    // Gives up after about 10 seconds; a stream that is not there then reads as empty.
    for (int i = 0; i < 200 && !std::filesystem::exists(listing); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return readFile(job(n) + "/stream.prn");
}

std::string EmulatedNetworkPrinter::output() const { return readFile(m_root.file("output")); }

} // namespace kelvo::test
