// kelvo-printer-app: the Kelvo card printers as IPP Everywhere printers, for
// systems and clients that print without PPD drivers. The library's standard
// command line runs it:
//   kelvo-printer-app server [-o server-port=N ...]
//   kelvo-printer-app add -d NAME -v DEVICE-URI -m DRIVER
//   kelvo-printer-app submit -d NAME FILE ...
//   kelvo-printer-app status | drivers | devices | printers | jobs | shutdown ...
// Devices are the printers found on USB or the network (usb://, socket://,
// dnssd://, snmp://), or the built-in emulator (kelvo-emu://ready and its
// status scenarios).

#include <pappl/pappl.h>

#include <cstring>

#include "AppSystem.h"
#include "DeviceList.h"
#include "EmuDevice.h"
#include "EndSignals.h"
#include "ModelDrivers.h"

namespace {

// Every page of the web interface ends with the footer; the library looks
// its text up in its strings and cannot be given none.
constexpr const char* kFooterHtml = "Kelvo card printers";

} // namespace

int main(int argc, char* argv[])
{
    TakeEndSignals();
    RegisterEmuDevice();
    if (argc == 2 && std::strcmp(argv[1], "devices") == 0)
        return ListDevices();
    return papplMainloop(argc, argv, KELVO_VERSION, kFooterHtml, DriverCount(), Drivers(), nullptr,
                         FillDriverData, nullptr, nullptr, CreateAppSystem, nullptr, nullptr);
}
