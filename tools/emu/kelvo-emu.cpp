// kelvo-emu: a CUPS backend that plays a Kelvo card printer, for trying the
// driver without hardware. The spooler runs it as
//   kelvo-emu job-id user title copies options [file]
// with the queue's device URI (kelvo-emu:/ready, kelvo-emu:/busy?cards=2, ...,
// see EmuScenario.h) in DEVICE_URI. It takes the job from standard input (or
// the file), serves the filter's drain requests on the side channel, answers
// on the back channel as the printer does, and reports to the spooler with
// STATE:, ATTR:, INFO: and DEBUG: lines on standard error (what the
// printer's status means is the filter's to say).
//
// With KELVO_EMU_DIR set (SetEnv in cups-files.conf), every job is kept in a
// folder of its own below it: the stream as received (stream.prn), one line
// per exchange (exchanges.log), the decoded listing with a summary per card
// (listing.txt) and the previews of every card (card<N>-<side>.png, ...).
// Run without arguments it lists its device for discovery.
//
// kelvo-emu --listen PORT [DEVICE-URI] plays the printer on the network
// instead: it listens on 127.0.0.1:PORT (0 for any free port, which it
// prints) for socket://127.0.0.1:PORT jobs, one connection per job, answers
// on the connection as DEVICE-URI's scenario says (default kelvo-emu://ready)
// and keeps every job below KELVO_EMU_DIR when set, until SIGTERM or SIGINT.

#include <cups/backend.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EmuScenario.h"
#include "JobFolder.h"
#include "JobStore.h"
#include "NetworkPrinter.h"
#include "PrinterSide.h"
#include "StatusAnswer.h"

namespace {

using namespace kelvo::printer;

volatile std::sig_atomic_t g_stop = 0;

void onTerm(int) { g_stop = 1; }

// Waits this long after the job's data ended for the filter's last requests.
constexpr int kSideGraceMs = 2000;

void report(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The filter reads the status and tells the spooler what it means; the
// emulator only notes, for the spooler's debug log, what it answered.
void reportStatus(const std::vector<unsigned char>& status)
{
    report("DEBUG: kelvo-emu: status answer of " + std::to_string(status.size()) + " bytes: main " +
           hex32(statusField(status, kOffMainStatus)) + ", error " +
           hex32(statusField(status, kOffErrorStatus)));
}

// Keeps the listing and the previews of what arrived beside the stream.
void keepJob(const PrinterSide& printer, const std::string& folder)
{
    const StoredJob stored = storeJob(printer.stream(), printer.decodeOptions, folder);
    for (const std::string& problem : stored.problems)
        report("WARNING: kelvo-emu: " + problem);
    report("INFO: Kelvo emulator " + describeStoredJob(stored, folder));
}

int usage()
{
    report("Usage: kelvo-emu job-id user title copies options [file]\n"
           "       kelvo-emu --listen PORT [DEVICE-URI]");
    return CUPS_BACKEND_FAILED;
}

// The network printer on a loopback port, until a signal ends it.
int listenAsNetworkPrinter(int argc, char** argv)
{
    char* end = nullptr;
    const long port = argc >= 3 ? std::strtol(argv[2], &end, 10) : -1;
    if (argc > 4 || end == nullptr || *end != '\0' || port < 0 || port > 65535)
        return usage();
    std::string why;
    const auto scenario = scenarioFromUri(argc == 4 ? argv[3] : kEmuReadyUri, why);
    if (!scenario) {
        report("kelvo-emu: " + why);
        return 1;
    }
    const char* root = std::getenv("KELVO_EMU_DIR");
    if (root != nullptr && !(why = checkJobRoot(root)).empty()) {
        report("kelvo-emu: not keeping jobs in KELVO_EMU_DIR: " + why);
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction term {};
    term.sa_handler = onTerm;
    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &term, nullptr);

    NetworkPrinter printer;
    if (!printer.listen(static_cast<int>(port), why)) {
        report("kelvo-emu: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
        return 1;
    }
    std::printf("kelvo-emu: listening on 127.0.0.1:%d (%s)\n", printer.port(),
                scenario->name.c_str());
    std::fflush(stdout);
    return printer.serve(*scenario, root != nullptr ? root : "", g_stop) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        std::printf("direct %s \"Kelvo Emulator\" \"Kelvo card printer emulator\" "
                    "\"MFG:Kelvo;MDL:Emulator;CLS:PRINTER;\" \"\"\n",
                    kEmuReadyUri);
        return CUPS_BACKEND_OK;
    }
    if (std::string(argv[1]) == "--listen")
        return listenAsNetworkPrinter(argc, argv);
    if (argc < 6 || argc > 7)
        return usage();
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction term {};
    term.sa_handler = onTerm;
    sigaction(SIGTERM, &term, nullptr);

    const char* uri = std::getenv("DEVICE_URI");
    std::string why;
    const auto scenario = scenarioFromUri(uri != nullptr ? uri : argv[0], why);
    if (!scenario) {
        report("ERROR: kelvo-emu: " + why);
        return CUPS_BACKEND_STOP;
    }

    std::string folder;
    if (const char* root = std::getenv("KELVO_EMU_DIR"); root != nullptr) {
        why = checkJobRoot(root);
        const auto made = why.empty() ? makeJobFolder(root, argv[1], why) : std::nullopt;
        if (!made) {
            report("ERROR: kelvo-emu: not keeping jobs in KELVO_EMU_DIR: " + why);
            return CUPS_BACKEND_STOP;
        }
        folder = *made;
    }

    const int input = argc == 7 ? open(argv[6], O_RDONLY | O_CLOEXEC) : 0;
    if (input < 0) {
        report(std::string("ERROR: kelvo-emu: cannot open the job file ") + argv[6]);
        return CUPS_BACKEND_FAILED;
    }

    report("STATE: +connecting-to-device");
    PrinterSide printer;
    printer.fallback = scenario->fallback;
    printer.statuses = scenario->statuses;
    printer.ackSize = scenario->ackSize;
    printer.sideGraceMs = kSideGraceMs;
    printer.stop = &g_stop;
    printer.onStatus = reportStatus;
    if (!folder.empty()) {
        printer.record = createJobFile(folder, "stream.prn", "wb");
        printer.log = createJobFile(folder, "exchanges.log", "w");
        if (!printer.record || !printer.log) {
            report("ERROR: kelvo-emu: cannot create the job files in " + folder);
            return CUPS_BACKEND_FAILED;
        }
    }
    report("STATE: -connecting-to-device");
    report("INFO: Printing on the Kelvo emulator (" + scenario->name + ")");

    const bool served = printer.run(input);
    if (argc == 7)
        close(input);
    if (!served) {
        report("ERROR: kelvo-emu: waiting for the job's data failed");
        return CUPS_BACKEND_FAILED;
    }
    if (folder.empty()) {
        report("INFO: Kelvo emulator received " + std::to_string(printer.stream().size()) +
               " bytes (KELVO_EMU_DIR is not set: the job is not kept)");
        return CUPS_BACKEND_OK;
    }
    printer.record.reset();
    printer.log.reset();
    keepJob(printer, folder);
    return CUPS_BACKEND_OK;
}
