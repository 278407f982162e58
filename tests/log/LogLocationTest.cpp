/*
 * Checks how the log folder is chosen from the environment and how a folder name is given its
 * final separator.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Log/LogLocation.h"

namespace {

TEST(LogLocation, FolderComesFromKelvoLogDirWhenSet)
{
    struct Case {
        const char* value; // nullptr: unset
        const char* folder;
    };
    // clang-format off
    const Case cases[] = {
        {nullptr, "/tmp/mevo_log/"},
        {"", "/tmp/mevo_log/"},
        {"/var/tmp/job42", "/var/tmp/job42"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Unset and empty are different states for getenv, yet both must lead to the default
        // folder.
        if (c.value == nullptr)
            unsetenv("KELVO_LOG_DIR");
        else
            setenv("KELVO_LOG_DIR", c.value, 1);
        EXPECT_STREQ(kelvoLogDir(), c.folder) << (c.value ? c.value : "unset");
    }
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv("KELVO_LOG_DIR");
}

TEST(LogLocation, FolderEndsInASeparator)
{
    EXPECT_EQ(logFolderWithSeparator("/tmp/mevo_log"), "/tmp/mevo_log/");
    EXPECT_EQ(logFolderWithSeparator("/tmp/mevo_log/"), "/tmp/mevo_log/");
    // A final backslash counts as a separator as well, so no slash is added.
    EXPECT_EQ(logFolderWithSeparator("logs\\"), "logs\\");
}

} // namespace
