#include "RasterInput.h"

#include <unistd.h>

#include <cerrno>

RasterInput::RasterInput(int fd, volatile sig_atomic_t* cancelFlag) : m_fd(fd), m_cancel(cancelFlag)
{
    m_raster = cupsRasterOpenIO(ReadCallback, this, CUPS_RASTER_READ);
}

RasterInput::~RasterInput()
{
    if (m_raster != nullptr)
        cupsRasterClose(m_raster);
}

ssize_t RasterInput::ReadCallback(void* context, unsigned char* buffer, size_t length)
{
    return static_cast<RasterInput*>(context)->ReadBytes(buffer, length);
}

ssize_t RasterInput::ReadBytes(unsigned char* buffer, size_t length)
{
    ++m_calls;
    for (;;) {
        const ssize_t n = read(m_fd, buffer, length);
        if (n > 0) {
            m_bytes += static_cast<size_t>(n);
            return n;
        }
        if (n == 0) {
            m_endOfFile = true;
            return 0;
        }
        if (errno == EINTR && (m_cancel == nullptr || *m_cancel == 0))
            continue;
        m_readFailed = true;
        return -1;
    }
}

// libcups reads a header straight from the stream, or from what it read
// ahead while reading the last page's pixels. The stream ended cleanly when
// the header's first read found its end and nothing came: no read at all
// means a whole header lay read ahead and was rejected.
bool RasterInput::ReadHeader(cups_page_header2_t& header)
{
    m_calls = 0;
    m_bytes = 0;
    if (m_raster != nullptr && cupsRasterReadHeader2(m_raster, &header) != 0) {
        m_endedCleanly = true;
        return true;
    }
    m_endedCleanly =
        m_raster != nullptr && !m_readFailed && m_endOfFile && m_calls > 0 && m_bytes == 0;
    return false;
}

bool RasterInput::Read(unsigned char* line, unsigned length)
{
    return m_raster != nullptr && cupsRasterReadPixels(m_raster, line, length) != 0;
}
