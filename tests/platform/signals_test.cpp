// SIGINT/SIGTERM become one WM_QUIT from PeekMessageA, so a program's main loop ends the
// normal way when stopped from a terminal, with or without a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/sdl_window.h"
#include "platform/win32.h"

namespace {
int quitsWaiting() {
  int n = 0;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) n += m.message == WM_QUIT;
  return n;
}
}  // namespace

TEST(QuitSignals, EachSignalGivesOneQuit) {
  for (int sig : {SIGINT, SIGTERM}) {
    platformInstallQuitSignals();  // the handler resets itself after one signal
    EXPECT_EQ(quitsWaiting(), 0);
    raise(sig);
    EXPECT_EQ(quitsWaiting(), 1) << sig;
    EXPECT_EQ(quitsWaiting(), 0) << sig;
  }
  platformInstallQuitSignals();
}

// Installed before main: a program that only runs its message loop ends normally.
TEST(QuitSignalsDeathTest, LoopEndsNormallyOnSignalFromOutside) {
  EXPECT_EXIT(
      {
        std::thread([] {
          Sleep(50);
          kill(getpid(), SIGINT);
        }).detach();
        for (;;) {
          MSG m;
          while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message == WM_QUIT) {
              fputs("loop ended\n", stderr);
              exit(0);
            }
          Sleep(1);
        }
      },
      ::testing::ExitedWithCode(0), "loop ended");
}

// A program stuck before its loop can still be stopped with a second signal.
TEST(QuitSignalsDeathTest, SecondSignalEndsTheProcess) {
  EXPECT_EXIT(
      {
        platformInstallQuitSignals();
        raise(SIGTERM);
        raise(SIGTERM);
        exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}
