// The GPU-load reader without the vendor library (this machine) and with a stand-in for it.
#include "game/gpuLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

class GpuLoad : public ::testing::Test {
 protected:
  const char* saved[2] = {gpuLoadLibraryNames[0], gpuLoadLibraryNames[1]};
  void TearDown() override {
    shutdownGpuLoad();
    gpuLoadLibraryNames[0] = saved[0];
    gpuLoadLibraryNames[1] = saved[1];
    unsetenv("FAKE_ADL_CREATE_RESULT");
  }
};

TEST_F(GpuLoad, AbsentLibraryLeavesTheReaderAbsent) {
  gpuLoadLibraryNames[0] = "libtessaril-no-such-display-library.so";
  gpuLoadLibraryNames[1] = "libtessaril-no-such-display-library-2.so";
  testing::internal::CaptureStdout();
  EXPECT_FALSE(initGpuLoad());
  int percent = 5;
  EXPECT_FALSE(getGpuLoad(&percent));
  // A failed read must leave the caller's value alone, so the 5 set beforehand has to survive.
  EXPECT_EQ(percent, 5);
  shutdownGpuLoad();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing is logged";
}

TEST_F(GpuLoad, ReadsTheActivityThroughTheLibrary) {
  gpuLoadLibraryNames[0] = "libtessaril-no-such-display-library.so";
  gpuLoadLibraryNames[1] = FAKE_DISPLAY_LIBRARY;  // the second name is tried too
  ASSERT_TRUE(initGpuLoad());
  EXPECT_TRUE(initGpuLoad()) << "a second start keeps the loaded library";
  int percent = 0;
  EXPECT_TRUE(getGpuLoad(&percent));
  EXPECT_EQ(percent, 37);
  // RTLD_NOLOAD yields a handle only if the library is already loaded. It also adds a reference,
  // which keeps the counters readable after shutdownGpuLoad.
  void* lib = dlopen(FAKE_DISPLAY_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(*static_cast<int*>(dlsym(lib, "fakeAdlAllocations")), 1) << "one start, one allocation";
  shutdownGpuLoad();
  EXPECT_EQ(*static_cast<int*>(dlsym(lib, "fakeAdlDestroys")), 1);
  dlclose(lib);
  EXPECT_FALSE(getGpuLoad(&percent));
}

TEST_F(GpuLoad, AFailedStartIsLoggedAndUnloads) {
  gpuLoadLibraryNames[0] = FAKE_DISPLAY_LIBRARY;
  setenv("FAKE_ADL_CREATE_RESULT", "-1", 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(initGpuLoad());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ADL_Main_Control_Create failed!\n");
  int percent = 0;
  EXPECT_FALSE(getGpuLoad(&percent));
}

}  // namespace
