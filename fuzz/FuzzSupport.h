#pragma once
// What the fuzz targets share: the build's PPDs and data, in-memory files,
// standard output caught for the length of one job, the page pauses skipped,
// the printer stream's promises, and the way a broken promise is reported to
// libFuzzer.

#include <cstddef>
#include <span>
#include <string>

#include "StreamDecoder.h"

namespace kelvo::fuzz {

// Points the filter at the build's data folders and at a log folder of its
// own on a memory file system (each log line is synced to disk).
void useBuildData();
// The bundled PPD of a model ("k210c", "k210rw", "q452", "vu5820").
std::string ppdPath(const std::string& model);

// An anonymous file in memory, closed at scope end.
class MemFile {
public:
    explicit MemFile(const char* name);
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    void write(const void* data, size_t size);
    std::string contents() const;
    // A name under which another open() finds the file, from its start.
    std::string path() const;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Every page of a job ends with a one-second pause, which would leave the
// fuzzer idle: from now on the calling thread, the one that runs the inputs,
// does not sleep. libFuzzer's own threads still do (its memory watch looks
// once a second).
void skipPausesOnThisThread();

// Whatever a job was given, the stream its printer received decodes, and
// every card fed is ejected.
void checkPrinterStream(std::span<const unsigned char> bytes,
                        const decode::DecodeOptions& options = {});

// Reports the broken promise and stops, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kelvo::fuzz
