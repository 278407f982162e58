// libFuzzer target: the printer's status answers through the real link. A
// thread of the target plays the backend: it answers every drain request on
// the side channel by putting the next answer on the back channel. The input
// is a list of answers, each a length byte and that many bytes. An answer of
// the whole status layout or more is decoded from its own first 40 bytes,
// whatever was left over before it; a shorter one is a failed read that
// leaves the last status as it was.

#include <cups/cups.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "Status/StatusHandler.h"

namespace {

std::mutex g_lock;
std::vector<unsigned char> g_answer; // the answer to the next drain request
int g_backChannel = -1;              // our end of the back channel
int g_sideChannel = -1;              // our end of the side channel

void writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            kelvo::fuzz::fail("the backend cannot write");
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// A drain request is 4 bytes: command, status, data length (0).
void serveDrainRequests()
{
    for (;;) {
        unsigned char request[4];
        size_t got = 0;
        while (got < sizeof request) {
            const ssize_t n = read(g_sideChannel, request + got, sizeof request - got);
            if (n <= 0)
                return;
            got += static_cast<size_t>(n);
        }
        std::vector<unsigned char> answer;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            answer.swap(g_answer);
        }
        writeAll(g_backChannel, answer.data(), answer.size());
        const unsigned char reply[4] = {request[0], CUPS_SC_STATUS_OK, 0, 0};
        writeAll(g_sideChannel, reply, sizeof reply);
    }
}

// Moves a descriptor out of the way of the channel numbers 3 and 4.
int movedUp(int fd)
{
    const int moved = fcntl(fd, F_DUPFD, 10);
    close(fd);
    return moved;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int back[2];
    int side[2];
    if (pipe(back) != 0 || socketpair(AF_LOCAL, SOCK_STREAM, 0, side) != 0)
        kelvo::fuzz::fail("no channels");
    for (int* fd : {&back[0], &back[1], &side[0], &side[1]})
        *fd = movedUp(*fd);
    if (dup2(back[0], CUPS_BC_FD) < 0 || dup2(side[0], CUPS_SC_FD) < 0)
        kelvo::fuzz::fail("channels cannot be placed");
    close(back[0]);
    close(side[0]);
    g_backChannel = back[1];
    g_sideChannel = side[1];
    // The status queries go nowhere.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    std::thread(serveDrainRequests).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kLayout = StatusHandler::kStatusSize;
    StatusHandler handler;
    uint32_t main = 0;
    uint32_t error = 0;
    int remain = 0;
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const unsigned char* answer = data + at + 1;
        at += 1 + length;
        // No answer at all is the printer's silence, a 15-second wait.
        if (length == 0)
            continue;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_answer.assign(answer, answer + length);
        }
        const bool read = handler.GetStatus();
        if (read != (length >= kLayout))
            kelvo::fuzz::fail("an answer of %zu bytes was %s", length,
                              read ? "taken as a status" : "refused");
        if (read) {
            main = ByteToUint(answer + 16, 4);
            error = ByteToUint(answer + 24, 4);
            remain = answer[39];
        }
        if (handler.MainStatus() != main || handler.ErrorStatus() != error ||
            handler.RemainBuf() != remain)
            kelvo::fuzz::fail("after an answer of %zu bytes the status reads %08x %08x %d, "
                              "not %08x %08x %d",
                              length, handler.MainStatus(), handler.ErrorStatus(),
                              handler.RemainBuf(), main, error, remain);
    }
    return 0;
}
