// The settings registry helpers over the per-user store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/registry.h"
#include "platform/win32_registry.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own empty config folder through XDG_CONFIG_HOME, so it starts without stored
// settings and leaves the user's own alone.
class Registry : public ::testing::Test {
 protected:
  fs::path home;
  void SetUp() override {
    home = makeTempDir("registry-");
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    // The simulated error outlives the test that set it. Clearing it here also covers a test that
    // a failed ASSERT ended early.
    regStoreSimulateWriteError(ERROR_SUCCESS);
    fs::remove_all(home);
  }
  // The key path becomes nested folders, with its last part as the file name.
  fs::path keyFile() const { return home / "registry" / "SOFTWARE" / "Quorvane Games" / "Tessaril.reg"; }
};

TEST_F(Registry, WritesCreateTheSettingsKeyAndReadBack) {
  uint32_t v = 77;
  // A failed read must leave v at 77, which lets callers preload a default.
  EXPECT_FALSE(readRegistryDword("flags", &v));  // no key yet
  EXPECT_EQ(v, 77u);
  ASSERT_TRUE(writeRegistryDword("flags", 0x0D));
  EXPECT_TRUE(fs::exists(keyFile()));
  ASSERT_TRUE(readRegistryDword("flags", &v));
  EXPECT_EQ(v, 0x0Du);
  ASSERT_TRUE(writeRegistryDword("land_shadows", 0xFFFFFFFFu));
  ASSERT_TRUE(readRegistryDword("land_shadows", &v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST_F(Registry, StringsAreStoredWithoutTerminator) {
  // A length of -1 takes the whole string; the 3 further down takes only "low" from "lowest".
  ASSERT_TRUE(writeRegistryString("gfx_quality", "high", -1));
  char data[16] = {};
  uint32_t size = sizeof data, type = 0;
  ASSERT_TRUE(readRegistry(&size, "gfx_quality", &type, data));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_SZ);
  ASSERT_TRUE(writeRegistryString("part", "lowest", 3));
  char buf[32] = {};
  ASSERT_TRUE(readRegistryString("part", buf, sizeof buf));
  EXPECT_STREQ(buf, "low");
}

TEST_F(Registry, ReadsFailOnTheWrongTypeOrAShortBufferAndKeepTheOutput) {
  // The text "13" is not converted to a number: the stored type has to match the read.
  ASSERT_TRUE(writeRegistryString("flags", "13", -1));
  uint32_t v = 5;
  EXPECT_FALSE(readRegistryDword("flags", &v));
  EXPECT_EQ(v, 5u);
  ASSERT_TRUE(writeRegistryDword("gfx_quality", 1));
  char buf[32] = {};
  EXPECT_FALSE(readRegistryString("gfx_quality", buf, sizeof buf));

  // A 32-byte buffer holds at most 31 bytes of text and its zero.
  struct {
    int length;
    bool fits;
  } cases[] = {{40, false}, {32, false}, {31, true}, {0, true}};
  for (auto c : cases) {
    std::string text(size_t(c.length), 'q');
    ASSERT_TRUE(writeRegistryString("notice", text.c_str(), c.length));
    char out[32] = {};
    EXPECT_EQ(readRegistryString("notice", out, sizeof out), c.fits) << c.length;
    if (c.fits) {
      EXPECT_EQ(std::string(out), text);
    }
    // Holds in both cases: a refused read leaves the zeroed buffer alone, and 31 characters put
    // their terminator exactly here.
    EXPECT_EQ(out[31], 0);
  }
  EXPECT_FALSE(readRegistryString("missing", buf, sizeof buf));
}

TEST_F(Registry, FailedWriteIsReportedAndTheOldValueStays) {
  ASSERT_TRUE(writeRegistryDword("flags", 1));
  regStoreSimulateWriteError(ERROR_DISK_FULL);
  ::testing::internal::CaptureStdout();
  // The capture around this call keeps its output out of the test log.
  EXPECT_FALSE(writeRegistryDword("flags", 2));
  ::testing::internal::GetCapturedStdout();
  uint32_t v = 0;
  ASSERT_TRUE(readRegistryDword("flags", &v));
  EXPECT_EQ(v, 1u);

  // No way to create the key at all: the config folder's "registry" is a file.
  fs::remove_all(home / "registry");
  // A plain file in the folder's place blocks creation even for root, which permission bits would
  // not.
  std::ofstream(home / "registry") << "not a folder";
  EXPECT_FALSE(writeRegistryString("gfx_quality", "low", -1));
  EXPECT_FALSE(readRegistryDword("flags", &v));
}

}  // namespace
