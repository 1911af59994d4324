// Starting programs without a shell: the argument vector, the child's start state (default
// signal actions, nothing blocked, only fds 0-2), failures to start with their error, children
// reaped and their failures reported once; and the message wait with its timeout.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/sdl_window.h"
#include "platform/win32.h"
#include "platform/win32_errors.h"
#include "platform/win32_shell.h"
#include "platform/win32_window.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

class Shell : public testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("shell-");
    drainFailures();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  bool start(const fs::path& p) {
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    return CreateProcessA(p.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
  }
  static void drainFailures() {
    while (platformTakeFailedChild(nullptr, 0, nullptr)) {
    }
  }
  // A failed child's report, waiting up to 5 s for one.
  static bool failure(std::string* what, int* status) {
    char buf[300];
    for (int i = 0; i < 500; ++i) {
      if (platformTakeFailedChild(buf, sizeof buf, status)) {
        *what = buf;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static bool waitForFile(const fs::path& p) {
    for (int i = 0; i < 500 && !(fs::exists(p) && fs::file_size(p) > 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(p);
  }
};

TEST_F(Shell, TheChildGetsItsPathAloneDefaultSignalsAndNoInheritedFiles) {
  // What the parent ignores or blocks must not reach the game.
  signal(SIGHUP, SIG_IGN);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::ofstream keep(dir / "open-file");  // an fd of the parent
  // The shell hands its state on to what it executes; /proc/self is then that program.
  const fs::path p = script("child", "printf '%s|' \"$0\" \"$@\" >\"${0%/*}/args\"\n"
                                     "exec >\"${0%/*}/fds\"\n"
                                     "for f in /proc/$$/fd/*; do [ \"${f##*/}\" -gt 2 ] && readlink \"$f\"; done\n"
                                     "exec grep -E '^Sig(Ign|Blk)' /proc/self/status >\"${0%/*}/signals\"\n");
  ASSERT_TRUE(start(p));
  sigprocmask(SIG_SETMASK, &old, nullptr);
  signal(SIGHUP, SIG_DFL);
  ASSERT_TRUE(waitForFile(dir / "signals"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readFile(dir / "args"), p.string() + "|");
  // The standard signals (1-31); the C library's own real-time ones are its business.
  const std::string sig = readFile(dir / "signals");
  const size_t blk = sig.find("SigBlk:\t"), ign = sig.find("SigIgn:\t");
  ASSERT_NE(blk, std::string::npos) << sig;
  ASSERT_NE(ign, std::string::npos) << sig;
  EXPECT_EQ(std::stoull(sig.substr(blk + 8, 16), nullptr, 16) & 0x7FFFFFFFu, 0u) << sig;
  EXPECT_EQ(std::stoull(sig.substr(ign + 8, 16), nullptr, 16) & 0x7FFFFFFFu, 0u) << sig;
  // Above 0-2 the shell holds only the script it reads (and perhaps /dev/null): nothing of the
  // parent's, like its open file or the pipes of whatever started the test.
  std::istringstream fds(readFile(dir / "fds"));
  for (std::string target; std::getline(fds, target);)
    EXPECT_TRUE(target == p.string() || target == "/dev/null") << target;
}

TEST_F(Shell, ProgramsThatCannotStartFailWithTheirError) {
  std::ofstream(dir / "plain") << "#!/bin/sh\n";  // not executable
  const struct {
    fs::path path;
    DWORD error;
  } cases[] = {{dir / "missing", (DWORD)ENOENT}, {dir / "plain", (DWORD)EACCES}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(start(c.path));
    EXPECT_EQ(GetLastError(), c.error);
    char text[100];
    EXPECT_STRNE(platformProcessErrorText(GetLastError(), text, sizeof text), "");
  }
  // No command line is ever parsed.
  char commandLine[] = "game -720";
  EXPECT_FALSE(CreateProcessA(script("x", "").c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST_F(Shell, FinishedChildrenAreReapedAndFailuresReportedOnce) {
  const struct {
    const char* body;
    int status;  // 0: none reported
  } cases[] = {{"exit 0\n", 0}, {"exit 3\n", 3}, {"kill -TERM $$\n", 128 + SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const fs::path p = script("c", c.body);
    ASSERT_TRUE(start(p));
    std::string what;
    int status = 0;
    if (c.status) {
      ASSERT_TRUE(failure(&what, &status));
      EXPECT_EQ(what, p.string());
      EXPECT_EQ(status, c.status);
    }
    // Nothing more, and no zombie left behind.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(platformTakeFailedChild(nullptr, 0, nullptr));
    EXPECT_EQ(system(("ps -o stat= --ppid " + std::to_string(getpid()) + " | grep -c Z >/dev/null").c_str()) != 0, true);
  }
}

TEST_F(Shell, OpenRunsXdgOpenFromThePathWithTheAddress) {
  const std::string savedPath = getenv("PATH");
  script("xdg-open", "printf '%s|' \"$@\" >\"${0%/*}/opened\"\nexit 4\n");
  setenv("PATH", dir.c_str(), 1);
  const intptr_t r = (intptr_t)ShellExecuteA(nullptr, "open", "https://example.invalid/games/", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_GT(r, 32);
  // Only "open" with no parameters; the address is one argument, whatever it holds.
  EXPECT_EQ((intptr_t)ShellExecuteA(nullptr, "edit", "x", nullptr, nullptr, SW_SHOWNORMAL), SE_ERR_NOASSOC);
  EXPECT_EQ((intptr_t)ShellExecuteA(nullptr, "open", "x", "-v", nullptr, SW_SHOWNORMAL), SE_ERR_NOASSOC);
  std::string what;
  int status = 0;
  ASSERT_TRUE(failure(&what, &status));
  EXPECT_EQ(what, "https://example.invalid/games/");
  EXPECT_EQ(status, 4);
  EXPECT_EQ(readFile(dir / "opened"), "https://example.invalid/games/|");
  fs::remove(dir / "xdg-open");
  EXPECT_EQ((intptr_t)ShellExecuteA(nullptr, nullptr, "a b; rm -rf /", nullptr, nullptr, SW_SHOWNORMAL), SE_ERR_FNF);
  setenv("PATH", savedPath.c_str(), 1);
}

TEST(MessageWait, TimesOutWithoutMessagesAndReturnsAtOnceWithOne) {
  using clock = std::chrono::steady_clock;
  auto t0 = clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(55));

  PostQuitMessage(0);
  t0 = clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0);
  EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(1000));
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // still there: the wait removes nothing
  EXPECT_EQ(m.message, (UINT)WM_QUIT);

  // A quit signal cuts the wait short too.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  }).detach();
  t0 = clock::now();
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 3000, QS_ALLINPUT);
  EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(2000));
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  platformInstallQuitSignals();  // the handler resets itself after one signal
}

}  // namespace
