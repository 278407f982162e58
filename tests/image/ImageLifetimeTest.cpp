// The library is started with the first live xImage, shut down with the last
// and started again with the next. The real start-up and shut-down calls are
// watched on their way to the library.
#include "Image/ximage.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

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

TEST(ImageLifetime, LibraryLivesWhileAnyImageDoes)
{
    const Calls start {g_initialise, g_deinitialise};
    {
        auto first = std::make_unique<xImage>();
        EXPECT_EQ(Since(start).initialise, 1);
        EXPECT_EQ(g_lastFlag, FALSE);

        xImage second;
        xImage moved(std::move(second));
        EXPECT_EQ(Since(start).initialise, 1);

        first.reset();
        EXPECT_EQ(Since(start).deinitialise, 0);
    }
    EXPECT_EQ(Since(start).deinitialise, 1);

    std::vector<unsigned char> raster(12, 0);
    xImage again(raster.data(), 12, 4, 1, 24);
    EXPECT_EQ(Since(start).initialise, 2);
    ASSERT_FALSE(again.IsEmpty());
    EXPECT_TRUE(again.Rotate(90.0));
    EXPECT_EQ(again.GetHeight(), 4u);
}

} // namespace
