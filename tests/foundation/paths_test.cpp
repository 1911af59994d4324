/*
 * Checks how names become full paths with '/' separators, how a path is cut down to its folder,
 * how the running executable is found and how file times are read. The ResolvePath tests work on
 * the global baseDir, which the fixture sets to a fixed folder before each test and restores
 * afterwards, so the expected strings don't depend on where the test binary lies. The other tests
 * compare against std::filesystem and /proc/self/exe, which ties them to Linux.
 */
#include "foundation/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {
class ResolvePath : public ::testing::Test {
 protected:
  void SetUp() override {
    // 260 bytes are copied in both directions whatever the length of the text, so baseDir must be
    // at least that large.
    memcpy(saved, baseDir, sizeof saved);
    strcpy(baseDir, "/opt/tess/bin/");
  }
  void TearDown() override { memcpy(baseDir, saved, sizeof saved); }
  std::string resolve(const char* name) {
    char r[260];
    // With no zero byte left in r, a result without its terminator shows up in the comparison
    // instead of being hidden by an old zero.
    memset(r, 'x', sizeof r);
    EXPECT_EQ(resolvePath(r, name), r);
    return r;
  }
  char saved[260];
};
}  // namespace

TEST_F(ResolvePath, NamesAgainstBaseDir) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"font.tga", "/opt/tess/bin/font.tga"},
      {"btiles/wall.r3d", "/opt/tess/bin/btiles/wall.r3d"},
      {"btiles\\wall.r3d", "/opt/tess/bin/btiles/wall.r3d"},  // either separator
      {"./a//b/./c.sh", "/opt/tess/bin/a/b/c.sh"},
      {"../data/x", "/opt/tess/data/x"},
      {"../../../../../x", "/x"},
      {"shaders/", "/opt/tess/bin/shaders/"},
      {"", "/opt/tess/bin/"},
      {"C:/game/x", "/opt/tess/bin/C:/game/x"},  // no drive letters here
      {"/etc/tess/../tess.cfg", "/etc/tess.cfg"},  // absolute: baseDir ignored
      {"\\tmp\\shot.png", "/tmp/shot.png"},
      {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.name), c.expected) << c.name;
}

TEST_F(ResolvePath, NullGivesBaseDirItself) {
  strcpy(baseDir, "/opt/tess/./bin/");  // returned as stored, not expanded
  EXPECT_EQ(resolve(nullptr), "/opt/tess/./bin/");
}

TEST_F(ResolvePath, EmptyBaseDirUsesCurrentDirectory) {
  baseDir[0] = 0;
  const std::string cwd = fs::current_path().string();
  // A root current directory already ends in its slash, so it is dropped here; otherwise the
  // expected text would start with "//".
  EXPECT_EQ(resolve("a/b.sh"), (cwd == "/" ? "" : cwd) + "/a/b.sh");
}

TEST_F(ResolvePath, LongNames) {
  // The join is long but its canonical form fits: fine.
  std::string detour;
  // Each "d/../" cancels itself. The join is 14 + 300 + 4 = 318 characters, more than the 260-byte
  // result, yet it reduces to 18.
  for (int i = 0; i < 60; ++i) detour += "d/../";
  EXPECT_EQ(resolve((detour + "x.sh").c_str()), "/opt/tess/bin/x.sh");
  // Results that cannot fit are refused (empty) rather than cut to some other file's name.
  testing::internal::CaptureStdout();
  EXPECT_EQ(resolve(std::string(300, 'n').c_str()), "");
  EXPECT_EQ(resolve(std::string(600, 'n').c_str()), "");
  EXPECT_EQ(resolve(("/" + std::string(300, 'n')).c_str()), "");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("resolvePath: name too long"),
            std::string::npos);
  // 259 characters is the most that fits.
  const std::string name(259 - strlen(baseDir), 'n');
  // With the 14-character baseDir the name has 245 characters, and the terminating zero takes the
  // last of the 260 bytes.
  EXPECT_EQ(resolve(name.c_str()), baseDir + name);
}

TEST(AppDir, CutAfterLastSlash) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/usr/games/tess/bin/game", "/usr/games/tess/bin/"},
      {"game", ""},  // no separator: empty folder
      {"/game", "/"},
      {"/odd\\dir/a:b", "/odd\\dir/"},  // '\\' and ':' are name characters here
      {"dir/", "dir/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    strcpy(buf, c.path);
    // The cut is made in place, so the literal is first copied to a writable buffer.
    cutAfterLastSlash(buf);
    EXPECT_STREQ(buf, c.expected) << c.path;
  }
}

TEST(AppDir, OfThisExecutable) {
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  char buf[260];
  ASSERT_TRUE(getExePath(buf, sizeof buf));
  EXPECT_EQ(buf, exe);
  ASSERT_TRUE(getAppDir(buf, sizeof buf));
  EXPECT_EQ(buf, exe.substr(0, exe.rfind('/') + 1));
  // A buffer the path does not fit in: cut, so reported as failure.
  EXPECT_FALSE(getExePath(buf, 8));
  EXPECT_FALSE(getAppDir(buf, 8));
}

TEST(FileTime, ModificationSeconds) {
  const fs::path p = fs::path(testing::TempDir()) / "paths_test_time.txt";
  std::ofstream(p) << "x";
  using namespace std::chrono;
  // The file clock may count from another epoch than the system clock, so the Unix time is
  // converted before it is set.
  fs::last_write_time(p, file_clock::from_sys(sys_seconds(seconds(1234567890))));
  EXPECT_EQ(getFileTime(p.string().c_str()), 1234567890);
  fs::remove(p);
  // A missing file and a null name both give 0, so callers can't tell them from a file dated at
  // the epoch itself.
  EXPECT_EQ(getFileTime(p.string().c_str()), 0);
  EXPECT_EQ(getFileTime(nullptr), 0);
}
