#include "EmuDevice.h"

#include <pappl/pappl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EmuScenario.h"
#include "JobFolder.h"
#include "JobStore.h"
#include "PrinterReplies.h"

namespace {

using namespace kelvo::printer;

constexpr const char* kScheme = "kelvo-emu";

// Jobs kept so far by this process, for the names of their folders.
std::atomic<unsigned> s_keptJobs {0};

// One opening of the device: what the printer received and what it still
// has to answer.
struct EmuPrinter {
    Scenario scenario;
    PrinterReplies replies;
    bool awaitingAnswer = false; // data arrived since the last answer
    std::vector<unsigned char> answer;
    size_t answerRead = 0;
};

EmuPrinter* emuPrinter(pappl_device_t* device)
{
    return static_cast<EmuPrinter*>(papplDeviceGetData(device));
}

bool listDevices(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t, void*)
{
    return cb("Kelvo card printer emulator", "kelvo-emu://ready",
              "MFG:Kelvo;MDL:Emulator;CMD:KELVO;CLS:PRINTER;", data);
}

bool openDevice(pappl_device_t* device, const char* uri, const char*)
{
    std::string why;
    auto scenario = scenarioFromUri(uri, why);
    if (!scenario) {
        papplDeviceError(device, "%s", why.c_str());
        return false;
    }
    auto printer = std::make_unique<EmuPrinter>();
    printer->replies.statuses = scenario->statuses;
    printer->replies.ackSize = scenario->ackSize;
    // Without a folder to keep the job in, the printer only answers.
    printer->replies.keepStream = std::getenv("KELVO_EMU_DIR") != nullptr;
    printer->scenario = std::move(*scenario);
    papplDeviceSetData(device, printer.release());
    return true;
}

// Keeps the job in KELVO_EMU_DIR when the device received one.
void keepJob(pappl_device_t* device, const EmuPrinter& printer)
{
    const char* root = std::getenv("KELVO_EMU_DIR");
    if (root == nullptr || printer.replies.stream().empty())
        return;
    std::string why = checkJobRoot(root);
    const auto folder =
        why.empty() ? makeJobFolder(root, std::to_string(++s_keptJobs), why) : std::nullopt;
    if (!folder) {
        papplDeviceError(device, "Not keeping the job in KELVO_EMU_DIR: %s", why.c_str());
        return;
    }
    if (FilePtr stream = createJobFile(*folder, "stream.prn", "wb")) {
        const auto& bytes = printer.replies.stream();
        std::fwrite(bytes.data(), 1, bytes.size(), stream.get());
    }
    const StoredJob stored =
        storeJob(printer.replies.stream(), printer.replies.decodeOptions, *folder);
    for (const std::string& problem : stored.problems)
        papplDeviceError(device, "%s", problem.c_str());
}

void closeDevice(pappl_device_t* device)
{
    std::unique_ptr<EmuPrinter> printer(emuPrinter(device));
    papplDeviceSetData(device, nullptr);
    if (printer)
        keepJob(device, *printer);
}

ssize_t writeDevice(pappl_device_t* device, const void* buffer, size_t bytes)
{
    EmuPrinter* printer = emuPrinter(device);
    printer->replies.receive(static_cast<const unsigned char*>(buffer), bytes);
    printer->awaitingAnswer = true;
    return static_cast<ssize_t>(bytes);
}

// The first read after new data is the printer's answer to the last command
// (none from a silent printer); further reads take the rest of it.
ssize_t readDevice(pappl_device_t* device, void* buffer, size_t bytes)
{
    EmuPrinter* printer = emuPrinter(device);
    if (printer->awaitingAnswer) {
        printer->awaitingAnswer = false;
        const auto answer =
            printer->replies.answer(printer->scenario.fallback, printer->replies.lastCommand());
        printer->answer = answer.value_or(std::vector<unsigned char> {});
        printer->answerRead = 0;
    }
    const size_t count = std::min(bytes, printer->answer.size() - printer->answerRead);
    // A silent printer's answer is empty: there is nothing to copy from.
    if (count > 0)
        std::memcpy(buffer, printer->answer.data() + printer->answerRead, count);
    printer->answerRead += count;
    return static_cast<ssize_t>(count);
}

pappl_preason_t deviceStatus(pappl_device_t*) { return PAPPL_PREASON_NONE; }

char* deviceId(pappl_device_t*, char* buffer, size_t size)
{
    std::snprintf(buffer, size, "MFG:Kelvo;MDL:Emulator;CMD:KELVO;CLS:PRINTER;");
    return buffer;
}

} // namespace

void RegisterEmuDevice()
{
    // The library sets up its own schemes (usb, socket, dnssd, snmp, file)
    // at the first question about a device, unless a scheme was added
    // before: it is asked first, so that they stay beside the emulator's.
    papplDeviceIsSupported("socket://localhost");
    papplDeviceAddScheme(kScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, listDevices, openDevice, closeDevice,
                         readDevice, writeDevice, deviceStatus, deviceId);
}
