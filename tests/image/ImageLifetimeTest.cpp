// The library is started once per process, with the first xImage, and stays
// up while pictures come and go: jobs on other threads may make and drop
// pictures at any time. The real start-up and shut-down calls are watched on
// their way to the library.
#include "Image/ximage.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

int g_initialise = 0;
int g_deinitialise = 0;
BOOL g_lastFlag = -1;

template <typename Fn> Fn Next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void DLL_CALLCONV FreeImage_Initialise(BOOL load_local_plugins_only)
{
    ++g_initialise;
    g_lastFlag = load_local_plugins_only;
    static const auto real = Next<void (*)(BOOL)>("FreeImage_Initialise");
    real(load_local_plugins_only);
}

extern "C" void DLL_CALLCONV FreeImage_DeInitialise()
{
    ++g_deinitialise;
    static const auto real = Next<void (*)()>("FreeImage_DeInitialise");
    real();
}

namespace {

struct Calls {
    int initialise;
    int deinitialise;
};

Calls Since(const Calls& start)
{
    return {g_initialise - start.initialise, g_deinitialise - start.deinitialise};
}

TEST(ImageLifetime, LibraryIsStartedOncePerProcess)
{
    const Calls start {g_initialise, g_deinitialise};
    {
        auto first = std::make_unique<xImage>();
        EXPECT_EQ(Since(start).initialise, 1);
        EXPECT_EQ(g_lastFlag, FALSE);

        xImage second;
        xImage moved(std::move(second));
        first.reset();
    }
    // The last picture is gone: the library stays up for the next.
    EXPECT_EQ(Since(start).deinitialise, 0);

    std::vector<unsigned char> raster(12, 0);
    xImage again(raster.data(), 12, 4, 1, 24);
    EXPECT_EQ(Since(start).initialise, 1);
    ASSERT_FALSE(again.IsEmpty());
    EXPECT_TRUE(again.Rotate(90.0));
    EXPECT_EQ(again.GetHeight(), 4u);
}

// Pictures made and dropped on several threads at once find the library up.
TEST(ImageLifetime, PicturesOnSeveralThreadsShareTheLibrary)
{
    const Calls start {g_initialise, g_deinitialise};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                xImage picture;
                ASSERT_TRUE(picture.Create(16, 16, 24));
                EXPECT_TRUE(picture.Rotate(90.0));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Since(start).deinitialise, 0);
}

} // namespace
