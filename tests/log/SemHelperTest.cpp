#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Log/SemHelper.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// No upper bound on the time: a loaded machine may wake the waiter late. A
// limit read as seconds would outlast the test's own 300-second timeout.
TEST(SemHelper, WaitWithoutPostTimesOutAfterTheLimit)
{
    SemHelper sem;
    ASSERT_TRUE(sem.create(-5)); // counts from 0
    const auto start = Clock::now();
    EXPECT_FALSE(sem.wait(400));
    EXPECT_GE(msSince(start), 400);
}

// A posted semaphore is taken without waiting out the limit: with a limit of
// ten minutes, waiting it out would outlast the test's timeout.
TEST(SemHelper, PostedSemaphoreIsTakenAtOnce)
{
    SemHelper sem;
    ASSERT_TRUE(sem.create(0));
    ASSERT_TRUE(sem.post());
    EXPECT_TRUE(sem.wait(600000));
    EXPECT_FALSE(sem.wait(60)); // taken once only
}

TEST(SemHelper, WaitWithoutLimitBlocksUntilPosted)
{
    SemHelper sem;
    ASSERT_TRUE(sem.create(0));
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sem.post();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(sem.wait(0));
    EXPECT_GE(msSince(start), 90);
    poster.join();
}

TEST(SemHelper, InitialCountIsAvailable)
{
    SemHelper sem;
    ASSERT_TRUE(sem.create(2));
    EXPECT_TRUE(sem.wait(100));
    EXPECT_TRUE(sem.wait(100));
    EXPECT_FALSE(sem.wait(60));
}

} // namespace
