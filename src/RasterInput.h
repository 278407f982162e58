#pragma once
// The job's raster stream as libcups reads it, through a reader that sees
// every byte arrive. libcups answers a page header it rejects (a height of
// 0, a cut-off header, ...) just as it answers the end of the stream; the
// reader tells the two apart, so that a job cut short is not taken for a
// whole one. The lines of each page are read from it too.

#include <csignal>
#include <cups/raster.h>

#include <cstddef>

#include "PagePipeline.h"

class RasterInput : public PageLines {
public:
    // fd is read, not owned; a read interrupted by a signal after the job
    // was cancelled ends the stream.
    RasterInput(int fd, volatile sig_atomic_t* cancelFlag);
    ~RasterInput();
    RasterInput(const RasterInput&) = delete;
    RasterInput& operator=(const RasterInput&) = delete;

    // Null when libcups takes no raster stream from it.
    cups_raster_t* Raster() const { return m_raster; }

    // The next page header; false at the end of the stream and on a header
    // libcups rejects, which EndedCleanly then tells apart.
    bool ReadHeader(cups_page_header2_t& header);
    // After ReadHeader returned false: whether the stream simply ended after
    // its last page. False when bytes of another header were there, when
    // the stream could not be read, or when it holds more after the header.
    bool EndedCleanly() const { return m_endedCleanly; }

    // The next line of the current page.
    bool Read(unsigned char* line, unsigned length) override;

private:
    static ssize_t ReadCallback(void* context, unsigned char* buffer, size_t length);
    ssize_t ReadBytes(unsigned char* buffer, size_t length);

    int m_fd;
    volatile sig_atomic_t* m_cancel;
    cups_raster_t* m_raster = nullptr;
    bool m_endOfFile = false;
    bool m_readFailed = false;
    // What the reads during the current header call brought.
    unsigned m_calls = 0;
    size_t m_bytes = 0;
    bool m_endedCleanly = true;
};
