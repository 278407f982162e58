#pragma once
// What tells one version of a file from another: where it lives, its size
// and its modification time. Kept pictures and transforms made from a file
// are reused only while it is still the same file.

#include <sys/stat.h>

#include <optional>
#include <string>

struct FileIdentity {
    std::string path;
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedSeconds;
    long modifiedNanoseconds;

    // The identity of the file at path now; none when it cannot be read.
    static std::optional<FileIdentity> Of(const char* path);

    bool operator==(const FileIdentity&) const = default;
};
