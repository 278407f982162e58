// The log folder may sit under a world-writable directory: a folder or link
// planted there by another user must not make the filter write or empty a
// file it has no business touching.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "Log/log4z.h"
#include "LogChild.h"
#include "support/FilterRunner.h"

namespace kelvo::test {
namespace {

// The tests compare this text after a logging attempt and again after a truncation attempt, so an
// appended line and an emptied file both show up.
constexpr const char* kKept = "must stay as it is\n";

// Starts the main logger on folder in a child, logs a line and stops.
int logOneLine(const std::string& folder)
{
    // Status 1 means the logger did not start and 2 that it did not stop. The tests below expect 0
    // even for a refused folder: logging goes on without its file and the caller sees no error.
    return runInChild([&] {
        if (!startMainLogger(folder))
            return 1;
        LOGFMTD("planted line");
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
}

bool isSymlink(const std::string& path)
{
    struct stat st;
    // lstat describes the link itself; stat would follow it and report the target.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st;
    // With lstat a dangling link counts as existing too.
    return lstat(path.c_str(), &st) == 0;
}

TEST(LogFileSafety, SymlinkInPlaceOfTheLogFileIsNotFollowed)
{
    TempDir dir;
    const std::string victim = dir.file("victim");
    std::ofstream(victim) << kKept;
    // The link takes the very name the logger uses, the logger name "cp" plus ".log".
    ASSERT_EQ(symlink(victim.c_str(), dir.file("cp.log").c_str()), 0);

    EXPECT_EQ(logOneLine(dir.path()), 0);
    EXPECT_EQ(readFile(victim), kKept);
    // Truncation works on folder and name alone, so it runs here in the test process without a
    // started manager.
    EXPECT_FALSE(log4zTruncateLogFile(dir.path(), "cp"));
    EXPECT_EQ(readFile(victim), kKept);
    EXPECT_TRUE(isSymlink(dir.file("cp.log")));
}

TEST(LogFileSafety, SymlinkInPlaceOfTheFolderIsNotFollowed)
{
    TempDir dir;
    const std::string target = dir.file("target");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    std::ofstream(target + "/cp.log") << kKept;
    const std::string link = dir.file("mevo_log");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    // Both spellings matter: with a final slash the system resolves the link before looking at it,
    // so a plain lstat on "link/" would describe the target folder.
    for (const std::string& folder : {link, link + "/"}) {
        EXPECT_EQ(logOneLine(folder), 0) << folder;
        EXPECT_EQ(readFile(target + "/cp.log"), kKept) << folder;
        EXPECT_FALSE(log4zTruncateLogFile(folder, "cp")) << folder;
        EXPECT_EQ(readFile(target + "/cp.log"), kKept) << folder;
    }
}

TEST(LogFileSafety, FolderThatGroupOrOthersCanWriteIsNotUsed)
{
    // The write bits are tried for both classes together (0777), for the group (0775, 0730) and
    // for others (0757, 0703); the last pair grants write without read.
    for (const mode_t mode : {0777, 0775, 0757, 0730, 0703}) {
        TempDir dir;
        const std::string folder = dir.file("mevo_log");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::ofstream(folder + "/cp.log") << kKept;
        // chmod sets the bits exactly, whereas the mode given to mkdir is reduced by the umask.
        // The file is written first, while the folder is still private.
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);

        EXPECT_EQ(logOneLine(folder), 0) << std::oct << mode;
        EXPECT_EQ(readFile(folder + "/cp.log"), kKept) << std::oct << mode;
        EXPECT_FALSE(log4zTruncateLogFile(folder, "cp")) << std::oct << mode;
        EXPECT_EQ(readFile(folder + "/cp.log"), kKept) << std::oct << mode;
    }
}

TEST(LogFileSafety, FolderOwnedByAnotherUserIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TempDir dir;
    const std::string folder = dir.file("mevo_log");
    // Mode 0755 gives no write access to group or others, so the owner is the one reason left to
    // refuse this folder.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/cp.log") << kKept;
    ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    EXPECT_EQ(logOneLine(folder), 0);
    EXPECT_EQ(readFile(folder + "/cp.log"), kKept);
    EXPECT_FALSE(log4zTruncateLogFile(folder, "cp"));
    EXPECT_EQ(readFile(folder + "/cp.log"), kKept);
}

TEST(LogFileSafety, TruncationEmptiesOrCreatesTheLogFileInASafeFolder)
{
    TempDir dir;
    const std::string existing = dir.file("old");
    const std::string fresh = dir.file("new");
    ASSERT_EQ(mkdir(existing.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    std::ofstream(existing + "/cp.log") << "previous job\r\n";

    // The umask is changed in the child so that the test process keeps its own. One folder is
    // passed with a final slash and one without, covering both forms along with both the existing
    // and the new file.
    const int status = runInChild([&] {
        umask(022);
        return log4zTruncateLogFile(existing + "/", "cp") && log4zTruncateLogFile(fresh, "cp") ? 0
                                                                                               : 1;
    });
    ASSERT_EQ(status, 0);

    EXPECT_EQ(readFile(existing + "/cp.log"), "");
    struct stat st;
    ASSERT_EQ(stat((fresh + "/cp.log").c_str(), &st), 0);
    // 07777 strips the file type from st_mode and keeps the permission bits together with set-id
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_size, 0);
}

TEST(LogFileSafety, TruncationDoesNotCreateAMissingFolder)
{
    TempDir dir;
    const std::string folder = dir.file("missing");
    // A false result alone would not show that the folder was left uncreated, hence the second
    // check.
    EXPECT_FALSE(log4zTruncateLogFile(folder, "cp"));
    EXPECT_FALSE(exists(folder));
}

} // namespace
} // namespace kelvo::test
