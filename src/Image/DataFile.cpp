/*
 * Opens a path, keeps the descriptor only once it proves to be a regular file, and reads by
 * absolute offset. The constructor leaves either a descriptor and size or a refusal text, and
 * ReadAll sizes its buffer from that recorded size.
 */
#include "Image/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

DataFile::DataFile(const char* path)
{
    if (path == nullptr) {
        m_refusal = std::strerror(ENOENT);
        return;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_refusal = std::strerror(errno);
        return;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the file tested is the one read later.
    if (fstat(fd, &st) != 0) {
        m_refusal = std::strerror(errno);
        close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_refusal = "it is not a regular file";
        close(fd);
        return;
    }
    m_fd = fd;
    m_size = st.st_size;
}

DataFile::~DataFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool DataFile::ReadAll(std::vector<unsigned char>& bytes, std::size_t limit) const
{
    if (!IsOpen() || m_size < 0 || static_cast<unsigned long long>(m_size) > limit)
        return false;
    bytes.resize(static_cast<std::size_t>(m_size));
    return ReadAt(0, bytes.data(), bytes.size());
}

bool DataFile::ReadAt(off_t offset, void* buffer, std::size_t length) const
{
    if (!IsOpen())
        return false;
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // A read may come up short: with 100 bytes wanted and 60 read, the next round asks for 40
        // at offset + 60.
        const ssize_t n = pread(m_fd, p, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}
