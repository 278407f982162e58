#include "DeviceList.h"

#include <pappl/pappl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The library's DNS-SD search stops the whole program when no mDNS daemon
// runs, so the network is only searched that way when one answers here.
constexpr const char* kMdnsDaemonSocket = "/run/avahi-daemon/socket";

bool mdnsDaemonRuns()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kMdnsDaemonSocket, sizeof address.sun_path - 1);
    const bool runs = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return runs;
}

bool printDevice(const char* info, const char* uri, const char* deviceId, void* found)
{
    std::printf("%s\n    %s\n    %s\n", uri, info, deviceId);
    ++*static_cast<int*>(found);
    return false; // on to the next device
}

void printError(const char* message, void*) { std::fprintf(stderr, "%s\n", message); }

} // namespace

int ListDevices()
{
    int types = PAPPL_DEVTYPE_ALL;
    if (!mdnsDaemonRuns()) {
        types &= ~PAPPL_DEVTYPE_DNS_SD;
        std::fprintf(stderr, "No mDNS daemon runs: printers announced by DNS-SD are not "
                             "searched for.\n");
    }
    int found = 0;
    papplDeviceList(static_cast<pappl_devtype_t>(types), printDevice, &found, printError, nullptr);
    if (found == 0)
        std::fprintf(stderr, "No devices found.\n");
    return 0;
}
