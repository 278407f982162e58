/*
 * Picks the log folder from the environment, with a fixed default, and makes a folder text end in
 * a separator.
 */
#include "Log/LogLocation.h"

#include <cstdlib>

const char* kelvoLogDir()
{
    const char* folder = std::getenv("KELVO_LOG_DIR");
    if (folder == nullptr || folder[0] == '\0')
        return "/tmp/mevo_log/";
    return folder;
}

std::string logFolderWithSeparator(const std::string& folder)
{
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder;
    return folder + '/';
}
