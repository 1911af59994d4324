/*
 * Checks the timer, module path and library loading calls of the Win32 layer against facts of the
 * Linux host, in three tests that share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"

TEST(System, PerformanceCounter) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 1000000000);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  Sleep(5);
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  // At 1000000000 ticks a second, 5 ms is 5000000 ticks; there is no upper bound because a sleep
  // may overrun on a busy machine.
  EXPECT_GE(b.QuadPart - a.QuadPart, 5000000);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(System, ModuleFileName) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  char buf[4096];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), exe.size());
  EXPECT_EQ(buf, exe);
  // Short buffer: cut and terminated, the result equals the size.
  char small[6];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  // Six bytes hold five characters and the terminator.
  EXPECT_EQ(std::string(small), exe.substr(0, 5));
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 0), 0u);
  // The address of buf serves only as a non-null handle that names no loaded module.
  EXPECT_EQ(GetModuleFileNameA((HMODULE)buf, buf, sizeof buf), 0u);  // other modules: no
}

TEST(System, RunTimeLibraries) {
  HMODULE m = LoadLibraryA("libm.so.6");
  ASSERT_NE(m, nullptr);
  // The cast must match the signature of cos, since the lookup carries no type.
  auto cosine = (double (*)(double))GetProcAddress(m, "cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(m, "no_such_function_here"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(LoadLibraryA("libno_such_library_here.so"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}
