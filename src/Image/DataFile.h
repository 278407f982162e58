#pragma once
// A file of the driver data folder (ICC profiles, masks), open for reading.
// The folder may hold anything: a FIFO or a device would block the job in
// open() or hand it endless bytes, so a file is opened without blocking and
// taken only when it is a regular file.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

class DataFile {
public:
    // Opens path; check IsOpen(), and Refusal() for why not.
    explicit DataFile(const char* path);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    off_t Size() const { return m_size; }
    // Why the file is not open ("No such file or directory", "it is not a
    // regular file"); empty when it is.
    const std::string& Refusal() const { return m_refusal; }

    // The whole file when it holds at most limit bytes; false otherwise.
    bool ReadAll(std::vector<unsigned char>& bytes, std::size_t limit) const;
    // Exactly length bytes at offset; false when the file is shorter.
    bool ReadAt(off_t offset, void* buffer, std::size_t length) const;

private:
    int m_fd = -1;
    off_t m_size = 0;
    std::string m_refusal;
};
