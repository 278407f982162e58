/*
 * One stat call fills every field but the path; a null path or failed stat gives nullopt.
 */
#include "Image/FileIdentity.h"

std::optional<FileIdentity> FileIdentity::Of(const char* path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity {path,       st.st_dev,         st.st_ino,
                         st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}
