#pragma once
// Captures what a ribbon sends to the printer and reads it back through the
// project's stream decoder.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Command/PrinterLink.h"
#include "StreamDecoder.h"
#include "render/PageTestUtil.h"

namespace kelvo::test {

// The commands written to standard output while send ran.
struct Sent {
    std::vector<unsigned char> bytes;
    decode::Decoded decoded;
    bool result = false;

    // One line per command: area commands with their rectangle and dpi mode,
    // panels with name, size, top offset, ribbon and data length.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const decode::Command& cmd : decoded.commands) {
            char text[160];
            switch (cmd.op) {
            case decode::Op::SetYMC:
            case decode::Op::SetK:
            case decode::Op::SetO:
                std::snprintf(text, sizeof text, "%s %u,%u %ux%u dpi=%d", decode::opName(cmd.op),
                              cmd.x, cmd.y, cmd.width, cmd.height, cmd.dpi);
                break;
            case decode::Op::Panel:
                std::snprintf(text, sizeof text, "%s %ux%u top=%u rbn=%d data=%zu",
                              cmd.name.c_str(), cmd.width, cmd.height, cmd.top, cmd.rbn,
                              cmd.data.size());
                break;
            default:
                std::snprintf(text, sizeof text, "%s data=%zu", decode::opName(cmd.op),
                              cmd.data.size());
                break;
            }
            out.emplace_back(text);
        }
        return out;
    }

    // Data of the n-th command of the given op (a panel: of that name).
    std::span<const unsigned char> data(decode::Op op, const std::string& name = "") const
    {
        for (const decode::Command& cmd : decoded.commands)
            if (cmd.op == op && (name.empty() || cmd.name == name))
                return cmd.data;
        ADD_FAILURE() << "nothing sent as " << decode::opName(op) << " " << name;
        return {};
    }
    std::span<const unsigned char> panel(const std::string& name) const
    {
        return data(decode::Op::Panel, name);
    }
};

// Runs send with standard output redirected into a file and decodes the file.
inline Sent capture(const std::function<bool()>& send, const decode::DecodeOptions& options = {})
{
    TempDir dir;
    std::string path = dir.file("stream");
    CurrentPrinterLink().Flush();
    int saved = dup(STDOUT_FILENO);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    Sent sent;
    sent.result = send();
    CurrentPrinterLink().Flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string stream = readFile(path);
    sent.bytes.assign(stream.begin(), stream.end());
    sent.decoded = decode::decodeStream(sent.bytes, options);
    EXPECT_TRUE(sent.decoded.ok()) << sent.decoded.error->message;
    return sent;
}

// Byte of a panel sent whole, at column x of the row counted from the page
// top; the panel's scanlines run upward from the page bottom on every model
// but the Q452.
inline unsigned char inkAt(std::span<const unsigned char> panel, unsigned width, unsigned height,
                           unsigned x, unsigned row, bool bottomUp = true)
{
    unsigned scanline = bottomUp ? height - 1 - row : row;
    return panel[size_t(scanline) * width + x];
}

} // namespace kelvo::test
