// The log manager started in a child process, checked through the file it leaves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>

#include "Log/log4z.h"
#include "LogChild.h"
#include "support/FilterRunner.h"

namespace kelvo::test {
namespace {

// Call this after the child has ended, when its manager has stopped and the file no longer
// changes.
std::string logOf(const TempDir& dir) { return readFile(dir.file("cp.log")); }

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

mode_t modeOf(const std::string& path)
{
    struct stat st;
    // A path that cannot be read gives 0, which fails the comparisons with 0755 and 0644.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Seconds between a logged local time and now; on a daylight-saving day the
// logged time of day counts from midnight and is an hour off.
long secondsFromNow(const std::smatch& m)
{
    // struct tm counts years from 1900 and months from 0, so "2024-03" becomes 124 and 2.
    struct tm logged {};
    logged.tm_year = std::stoi(m[1]) - 1900;
    logged.tm_mon = std::stoi(m[2]) - 1;
    logged.tm_mday = std::stoi(m[3]);
    logged.tm_hour = std::stoi(m[4]);
    logged.tm_min = std::stoi(m[5]);
    logged.tm_sec = std::stoi(m[6]);
    // -1 lets mktime work out whether daylight saving applies to that date.
    logged.tm_isdst = -1;
    const long diff = std::labs(static_cast<long>(std::difftime(time(nullptr), mktime(&logged))));
    // The smaller distance counts: a time logged an hour off gives 3602 seconds, and |3602 - 3600|
    // = 2 is returned.
    return std::min(diff, std::labs(diff - 3600));
}

// The header holds eight groups: six for date and time, then milliseconds and thread id. Groups
// that a test appends therefore start at 9; adding one here shifts them.
const std::string kHeader =
    R"((\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) \[(\d{4,})\] )";

TEST(Logger, LineHasDateTimeThreadLevelMessageFileAndLine)
{
    TempDir dir;
    const int status = runInChild([&] {
        if (!startMainLogger(dir.path()))
            return 1;
        LOGFMTD("message %s from line %d", "text", __LINE__);
        LOGFMTE("error from line %d", __LINE__);
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    const std::vector<std::string> lines = logLines(logOf(dir));
    // The writer thread's two start lines come first, so the test's own messages are at index 2
    // and 3.
    ASSERT_EQ(lines.size(), 4u);
    const std::regex debugLine(
        "^" + kHeader + R"(LOG_DEBUG message text from line (\d+) LoggerTest\.cpp:(\d+)\r\n$)");
    const std::regex errorLine("^" + kHeader +
                               R"(LOG_ERROR error from line (\d+) LoggerTest\.cpp:(\d+)\r\n$)");
    std::smatch debug, error;
    ASSERT_TRUE(std::regex_match(lines[2], debug, debugLine)) << lines[2];
    ASSERT_TRUE(std::regex_match(lines[3], error, errorLine)) << lines[3];
    for (const std::smatch* m : {&debug, &error}) {
        // Group 9 is the __LINE__ printed inside the message and group 10 the number the macro
        // puts in the suffix. Both come from one source line, so they must agree.
        EXPECT_EQ((*m)[9], (*m)[10]) << "the source line is the caller's";
        // Five seconds leave room for the time between logging in the child and this check.
        EXPECT_LE(secondsFromNow(*m), 5);
        EXPECT_LE(std::stoi((*m)[4]), 23);
        EXPECT_LE(std::stoi((*m)[5]), 59);
        EXPECT_LE(std::stoi((*m)[6]), 59);
    }
}

TEST(Logger, MainThreadIdIsTheProcessIdPaddedToFourDigits)
{
    TempDir dir;
    const std::string pidFile = dir.file("pid");
    const int status = runInChild([&] {
        // The temporary stream is closed at the end of this statement, so the id is on disk before
        // the child ends through _exit, which would not flush it.
        std::ofstream(pidFile) << getpid();
        if (!startMainLogger(dir.path()))
            return 1;
        LOGFMTD("from the main thread");
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);
    // The main thread's kernel thread id is its process id.
    char expected[64];
    // %04d pads short ids, so process 812 is expected as "[0812]", while an id of five digits
    // stays as it is.
    std::snprintf(expected, sizeof expected, "[%04d] LOG_DEBUG from the main thread ",
                  std::stoi(readFile(pidFile)));
    EXPECT_EQ(countOf(logOf(dir), expected), 1u) << logOf(dir);
}

TEST(Logger, WriterThreadWritesTwoStartLinesAtAlarm)
{
    TempDir dir;
    const int status = runInChild([&] {
        // The folder is given with a final slash here; the settings line checked below must still
        // show a single one.
        if (!startMainLogger(dir.path() + "/"))
            return 1;
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    const std::vector<std::string> lines = logLines(logOf(dir));
    // The child logs nothing itself, so these two lines are all the file may hold.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(
            "^" + kHeader +
            R"(LOG_ALARM -----------------  log4z thread started!   ---------------------------- LogerManager\.cpp:\d+\r\n$)")))
        << lines[0];
    // Compared as plain text, because characters of the folder path such as a dot would have a
    // special meaning in a regular expression.
    const std::string settings = "LOG_ALARM logger id=0 key=Main name=cp path=" + dir.path() +
                                 "/ level=1 display=true LogerManager.cpp:";
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("^" + kHeader + ".*\r\n$"))) << lines[1];
    EXPECT_NE(lines[1].find(settings), std::string::npos) << lines[1];
}

TEST(Logger, LevelsBelowDebugAreDroppedOthersCarryTheirNames)
{
    struct Case {
        int level;
        const char* text; // nullptr: not written
    };
    // clang-format off
    const Case cases[] = {
        {LOG_TRACE, nullptr},     {LOG_DEBUG, "LOG_DEBUG"}, {LOG_INFO, "LOG_INFO"},
        {LOG_WARN, "LOG_WARN"},   {LOG_ERROR, "LOG_ERROR"}, {LOG_ALARM, "LOG_ALARM"},
        {LOG_FATAL, "LOG_FATAL"},
    };
    // clang-format on
    TempDir dir;
    // The cases go through the function behind the macros, so the level can be a run-time value.
    const int status = runInChild([&] {
        if (!startMainLogger(dir.path()))
            return 1;
        for (const Case& c : cases)
            logFormatted(c.level, __FILE__, __LINE__, "level %d", c.level);
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    const std::string log = logOf(dir);
    for (const Case& c : cases) {
        // The level number makes each message distinct, and the space on either side keeps one
        // number from matching inside a longer one.
        const std::string message = " level " + std::to_string(c.level) + " ";
        if (c.text == nullptr)
            EXPECT_EQ(countOf(log, message), 0u) << "level " << c.level;
        else
            EXPECT_EQ(countOf(log, std::string("] ") + c.text + message), 1u)
                << "level " << c.level;
    }
}

// The text alone would fill the record, so it is cut to leave room for the line end: 8189 bytes at
// most for header and text, plus CR LF, makes 8191. File name and line number no longer fit. The
// second message shows that the writer carries on with a whole line afterwards.
TEST(Logger, MessageOf8192CharactersBecomesLineOf8191BytesWithoutSuffix)
{
    TempDir dir;
    const int status = runInChild([&] {
        if (!startMainLogger(dir.path()))
            return 1;
        LOGFMTD("%s", std::string(8192, 'x').c_str());
        LOGFMTD("next");
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    const std::vector<std::string> lines = logLines(logOf(dir));
    ASSERT_EQ(lines.size(), 4u);
    const std::string& longLine = lines[2];
    EXPECT_EQ(longLine.size(), 8191u);
    EXPECT_EQ(longLine.substr(longLine.size() - 3), "x\r\n");
    EXPECT_EQ(longLine.find("LoggerTest.cpp"), std::string::npos);
    EXPECT_NE(lines[3].find("LOG_DEBUG next LoggerTest.cpp:"), std::string::npos);
}

TEST(Logger, NothingIsWrittenBeforeStartOrAfterStop)
{
    TempDir dir;
    // startMainLogger is not used because calls are needed between setting up and starting. The
    // statuses 1 to 4 tell which step went wrong.
    const int status = runInChild([&] {
        ILog4zManager* log = ILog4zManager::getInstance();
        umask(022);
        log->setLoggerPath(LOG4Z_MAIN_LOGGER_ID, dir.path().c_str());
        log->setLoggerName(LOG4Z_MAIN_LOGGER_ID, "cp");
        // Even LOG_FATAL has to be turned down while the manager is not running.
        if (log->prePushLog(LOG4Z_MAIN_LOGGER_ID, LOG_FATAL))
            return 1;
        LOGFMTD("before start");
        // The first start must succeed and the second must return false; stop below follows the
        // same pattern.
        if (!log->start() || log->start())
            return 2;
        LOGFMTD("while running");
        if (!log->stop() || log->stop())
            return 3;
        LOGFMTD("after stop");
        return log->prePushLog(LOG4Z_MAIN_LOGGER_ID, LOG_FATAL) ? 4 : 0;
    });
    ASSERT_EQ(status, 0);

    const std::string log = logOf(dir);
    EXPECT_EQ(countOf(log, "before start"), 0u);
    EXPECT_EQ(countOf(log, "while running"), 1u);
    EXPECT_EQ(countOf(log, "after stop"), 0u);
}

TEST(Logger, LinesAreAppendedToTheExistingFile)
{
    TempDir dir;
    std::ofstream(dir.file("cp.log")) << "earlier job\r\n";
    const int status = runInChild([&] {
        if (!startMainLogger(dir.path()))
            return 1;
        LOGFMTD("this job");
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    const std::string log = logOf(dir);
    // rfind with position 0 can match at the start alone, so this checks that the old content is
    // still the beginning of the file.
    EXPECT_EQ(log.rfind("earlier job\r\n", 0), 0u);
    EXPECT_EQ(countOf(log, "this job"), 1u);
}

TEST(Logger, MissingFolderLevelsAreCreatedWithMode0755)
{
    TempDir dir;
    // Three levels are missing, so creating just the last one would not be enough.
    const std::string folder = dir.path() + "/a/b/c"; // no final slash
    const int status = runInChild([&] {
        if (!startMainLogger(folder))
            return 1;
        LOGFMTD("in a new folder");
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    // Intermediate folders are checked too. 0755 and the file's 0644 match the umask of 022 that
    // startMainLogger sets.
    for (const char* level : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(modeOf(dir.path() + level), 0755u) << level;
    EXPECT_EQ(modeOf(folder + "/cp.log"), 0644u);
    EXPECT_EQ(countOf(readFile(folder + "/cp.log"), "in a new folder"), 1u);
}

// Start and stop still report success, so a wrong path costs the log file but does not fail the
// job.
TEST(Logger, PlainFileInPlaceOfTheFolderSwitchesFileOutputOff)
{
    TempDir dir;
    const std::string folder = dir.file("log");
    std::ofstream(folder) << "not a folder";
    const int status = runInChild([&] {
        if (!startMainLogger(folder))
            return 1;
        LOGFMTD("first");
        LOGFMTE("second");
        return ILog4zManager::getInstance()->stop() ? 0 : 2;
    });
    ASSERT_EQ(status, 0);

    EXPECT_EQ(readFile(folder), "not a folder");
    // Looking below a plain file fails with ENOTDIR, which exists reports as false.
    EXPECT_FALSE(exists(folder + "/cp.log"));
}

TEST(Logger, SettersRefuseBadSlotsAndTexts)
{
    struct Case {
        const char* what;
        int id;
        std::string text;
        // std::string cannot hold a null pointer, so the null case needs its own flag.
        bool isNull;
    };
    // clang-format off
    const Case cases[] = {
        {"negative slot", -1, "x", false},
        {"slot not in use", 1, "x", false},
        {"null text", 0, "", true},
        {"empty text", 0, "", false},
        {"text of 8192 bytes", 0, std::string(8192, 'a'), false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case gets a fresh child, so a setting wrongly accepted in one cannot affect the
        // next. Both setters must refuse the same input.
        const int status = runInChild([&] {
            ILog4zManager* log = ILog4zManager::getInstance();
            const char* text = c.isNull ? nullptr : c.text.c_str();
            return !log->setLoggerPath(c.id, text) && !log->setLoggerName(c.id, text) ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.what;
    }
}

TEST(Logger, MainLoggerIsRegisteredAsMain)
{
    const int status = runInChild([] {
        ILog4zManager* log = ILog4zManager::getInstance();
        // findLogger returns the slot of a key, 0 for the main logger, and -1 for a key it does
        // not know.
        return log->findLogger("Main") == 0 && log->findLogger("cp") == -1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(Logger, RunningLoggerIsStoppedAtProcessExit)
{
    TempDir dir;
    const int status = runInChild([&]() -> int {
        if (!startMainLogger(dir.path()))
            return 1;
        LOGFMTD("last line");
        // std::exit runs exit handlers and static destructors, which the _exit in runInChild would
        // skip. There is no explicit stop here, so the line must reach the file on this path.
        std::exit(0);
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(countOf(logOf(dir), "last line"), 1u);
}

} // namespace
} // namespace kelvo::test
