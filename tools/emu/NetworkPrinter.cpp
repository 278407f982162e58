/*
 * Plays the printer over TCP, one connection at a time and one job per connection. Received bytes
 * go into a PrinterReplies, the part not yet answered is decoded, and each command that expects an
 * answer gets one on the same connection. When the connection ends, the job is numbered and, if
 * there is a job root, stored. listen must succeed before serve is called, and the waits are short
 * so that the stop flag is noticed.
 */
#include "NetworkPrinter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "JobFolder.h"
#include "JobStore.h"
#include "PrinterReplies.h"
#include "StreamDecoder.h"

namespace kelvo::printer {

namespace {

// How often a wait looks at the stop flag.
constexpr int kStopCheckMs = 200;

// The commands after which the host may wait for the printer's answer.
bool isAnswered(decode::Op op)
{
    using decode::Op;
    switch (op) {
    case Op::FeedCard:
    case Op::SetYMC:
    case Op::SetK:
    case Op::SetO:
    case Op::Panel:
    case Op::ReverseCard:
    case Op::OutCard:
    case Op::Transfer:
    case Op::CardType:
    case Op::RWEnter:
    case Op::RWLeave:
    case Op::StatusQuery: return true;
    default: return false;
    }
}

// The end of a whole command in the stream, its image data included.
size_t commandEnd(const decode::Command& command, std::span<const unsigned char> stream)
{
    // The offset counts from the start of the decoded span. Image data is itself a view into that
    // span, so its end is found by subtracting pointers; stream must therefore be the very span
    // the command was decoded from.
    if (command.data.empty())
        return command.offset + command.size;
    return static_cast<size_t>(command.data.data() + command.data.size() - stream.data());
}

bool sendAll(int connection, const std::vector<unsigned char>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a connection closed by the host into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void keepJob(const PrinterReplies& printer, const std::string& root, unsigned job)
{
    // The root is checked again for every job, as its owner or mode may change while the emulator
    // runs. A failure is reported and costs only this job's files, and the printer goes on
    // serving.
    std::string why = checkJobRoot(root);
    const auto folder = why.empty() ? makeJobFolder(root, std::to_string(job), why) : std::nullopt;
    if (!folder) {
        std::fprintf(stderr, "kelvo-emu: not keeping job %u: %s\n", job, why.c_str());
        return;
    }
    // The file lives only for this statement, so the stream is flushed and closed before the job
    // is decoded and drawn.
    if (FilePtr stream = createJobFile(*folder, "stream.prn", "wb"))
        std::fwrite(printer.stream().data(), 1, printer.stream().size(), stream.get());
    const StoredJob stored = storeJob(printer.stream(), printer.decodeOptions, *folder);
    for (const std::string& problem : stored.problems)
        std::fprintf(stderr, "kelvo-emu: %s\n", problem.c_str());
    std::printf("kelvo-emu: job %u: %s\n", job, describeStoredJob(stored, *folder).c_str());
    std::fflush(stdout);
}

} // namespace

NetworkPrinter::~NetworkPrinter()
{
    if (m_listener >= 0)
        close(m_listener);
}

bool NetworkPrinter::listen(int port, std::string& error)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int on = 1;
    // Lets a restarted emulator bind the same port while old connections are still in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::strerror(errno);
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

bool NetworkPrinter::serve(const Scenario& scenario, const std::string& jobRoot,
                           const volatile std::sig_atomic_t& stop)
{
    while (stop == 0) {
        pollfd waiting {m_listener, POLLIN, 0};
        const int ready = poll(&waiting, 1, kStopCheckMs);
        if (ready < 0 && errno != EINTR)
            return false;
        // Covers both a timeout and a wait broken by a signal; either way the loop condition looks
        // at stop again.
        if (ready <= 0)
            continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serveJob(connection, scenario, jobRoot, stop);
        close(connection);
    }
    return true;
}

// Reads the job until the host closes the connection, answering each
// command the host may wait for as soon as it is whole.
void NetworkPrinter::serveJob(int connection, const Scenario& scenario, const std::string& jobRoot,
                              const volatile std::sig_atomic_t& stop)
{
    PrinterReplies printer;
    printer.statuses = scenario.statuses;
    printer.ackSize = scenario.ackSize;
    size_t answeredTo = 0; // the stream up to here holds whole commands, answered
    unsigned char block[65536];
    while (stop == 0) {
        pollfd data {connection, POLLIN, 0};
        const int ready = poll(&data, 1, kStopCheckMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = recv(connection, block, sizeof block, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        printer.receive(block, static_cast<size_t>(got));
        // Built anew after each receive, since a growing stream may move in memory. The views
        // inside decoded point into it too, so nothing may be added to the stream until the loop
        // below is done.
        const std::span<const unsigned char> rest(printer.stream().data() + answeredTo,
                                                  printer.stream().size() - answeredTo);
        const decode::Decoded decoded = decode::decodeStream(rest, printer.decodeOptions);
        for (const decode::Command& command : decoded.commands) {
            if (!isAnswered(command.op))
                continue;
            // One block can hold several commands, so each is answered under its own name and not
            // as the last one received. Each status query thus moves on to the next status.
            const auto answer = printer.answer(scenario.fallback, decode::opName(command.op));
            if (answer && !sendAll(connection, *answer))
                break;
        }
        if (!decoded.commands.empty())
            answeredTo += commandEnd(decoded.commands.back(), rest);
    }
    // Reached also after a stop or a failed read, so a job that was cut short is still counted and
    // kept with what arrived.
    ++m_jobs;
    if (!jobRoot.empty())
        keepJob(printer, jobRoot, m_jobs);
}

} // namespace kelvo::printer
