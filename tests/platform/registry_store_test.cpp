// The per-user registry store: key files under $XDG_CONFIG_HOME, exact REG_SZ bytes, atomic
// writes and damaged files that lose nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32_registry.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

const char* keyName = "SOFTWARE\\Quorvane Games\\Tessaril";

// Gives each test an empty config folder of its own, so a key starts out missing and the user's
// real settings are not touched.
class RegistryStore : public ::testing::Test {
 protected:
  fs::path home;

  void SetUp() override {
    home = makeTempDir("regstore-");
    // Must come before any registry call, because keyFile() builds its path from home and the
    // store has to look in the same place.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    // The test of failing writes leaves its error set, so it is cleared here and not carried into
    // the next test.
    regStoreSimulateWriteError(ERROR_SUCCESS);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(home);
  }

  // The parts of keyName between backslashes become folders below "registry", and the last part
  // becomes the file name with ".reg" added.
  fs::path keyFile() const { return home / "registry" / "SOFTWARE" / "Quorvane Games" / "Tessaril.reg"; }

  std::string fileText() const { return readFile(keyFile()); }
  // Goes around the store to plant hand-made content. It makes the folders itself, as the store
  // may not have run yet. Binary mode keeps the bytes as given, and the temporary stream closes at
  // the end of the statement, so the file is complete before the next query.
  void writeFile(const std::string& text) const {
    fs::create_directories(keyFile().parent_path());
    std::ofstream(keyFile(), std::ios::binary) << text;
  }

  // Also opens a key that already exists. A failure is recorded as a test failure, but the caller
  // still gets whatever is in k.
  HKEY create() {
    HKEY k = nullptr;
    char cls[] = "Key";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }

  // Opens, writes and closes on each call. The size is exactly bytes.size(), so no terminating
  // zero is added. The result is that of RegSetValueExA, so a write error has to surface there and
  // not at the close.
  LONG set(const char* name, DWORD type, const std::string& bytes) {
    HKEY k = create();
    LONG r = RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
    RegCloseKey(k);
    return r;
  }

  // The stored type and bytes, or the error.
  LONG query(const char* name, DWORD* type, std::string* bytes) {
    HKEY k;
    // Opens and does not create, so asking for a missing key reports the error and leaves no file
    // behind.
    LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &k);
    if (r != ERROR_SUCCESS) return r;
    DWORD size = 0;
    // With a null buffer this call only fetches the size. The second call then fills a buffer of
    // that size, and the final resize trims it to the length actually reported.
    r = RegQueryValueExA(k, name, nullptr, type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
      std::string buf(size, '\0');
      r = RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(buf.data()), &size);
      buf.resize(size);
      *bytes = buf;
    }
    RegCloseKey(k);
    return r;
  }
};

// The four bytes as they lie in memory, so 13 is 0D 00 00 00 on a little-endian machine.
std::string dwordBytes(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(RegistryStore, KeyIsOneFileUnderTheConfigFolderCreatedOnDemand) {
  HKEY k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // k was not initialised, so this holds only because the failed open stores null in it.
  EXPECT_EQ(k, nullptr);

  char cls[] = "Key";
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The file is there after creation alone, before any value has been set.
  EXPECT_TRUE(fs::is_regular_file(keyFile()));

  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST_F(RegistryStore, ValuesRoundTripWithTheirExactBytes) {
  std::string all;
  // Includes zero, quote, percent and line breaks, the bytes a line-based text format has to
  // escape.
  for (int i = 0; i < 256; i++) all += char(i);
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {"gfx_quality", REG_SZ, "high"},  // no terminating zero: 4 bytes
      {"empty", REG_SZ, ""},
      {"terminated", REG_SZ, std::string("low\0", 4)},
      {"inner zero", REG_SZ, std::string("a\0b", 3)},
      {"quotes \"and\" 100%", REG_SZ, "say \"%41\" 50% \\ done\r\n# not a comment"},
      {"every byte", REG_SZ, all},
      {"flags", REG_DWORD, dwordBytes(13)},
      {"max", REG_DWORD, dwordBytes(0xFFFFFFFFu)},
      {"", REG_SZ, "the default value"},
  };
  // All values are written before the first is read back, so a write that disturbs an earlier
  // value shows up.
  for (const Case& c : cases) ASSERT_EQ(set(c.name, c.type, c.bytes), ERROR_SUCCESS) << c.name;
  for (const Case& c : cases) {
    DWORD type = 0;
    std::string bytes;
    ASSERT_EQ(query(c.name, &type, &bytes), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
  // Overwriting keeps one value of that name.
  ASSERT_EQ(set("flags", REG_SZ, "now a string"), ERROR_SUCCESS);
  DWORD type;
  std::string bytes;
  ASSERT_EQ(query("FLAGS", &type, &bytes), ERROR_SUCCESS);  // names ignore ASCII case
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(bytes, "now a string");
  std::string text = fileText();
  // The query has shown that the value exists, so equal first and last positions mean its quoted
  // name occurs just once in the file.
  EXPECT_EQ(text.find("\"flags\""), text.rfind("\"flags\""));
}

TEST_F(RegistryStore, QueryReportsSizesAndShortBuffers) {
  ASSERT_EQ(set("text", REG_SZ, std::string(40, 'x')), ERROR_SUCCESS);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &k), ERROR_SUCCESS);
  char buf[32];
  memset(buf, '-', sizeof buf);
  // The size is the room offered on the way in and the full length on the way out: 31 bytes are
  // offered for a value of 40, so the caller learns what to allocate.
  DWORD size = 31, type = 0;
  EXPECT_EQ(RegQueryValueExA(k, "text", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(buf[0], '-');  // nothing written into a short buffer
  // With no buffer, a size of 0 is a plain question about the length and succeeds, where a real
  // buffer that is too short gives ERROR_MORE_DATA.
  size = 0;
  EXPECT_EQ(RegQueryValueExA(k, "text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(RegQueryValueExA(k, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(k, "text", nullptr, &type, reinterpret_cast<BYTE*>(buf), nullptr),
            ERROR_INVALID_PARAMETER);
  // Read access only: no writes through this handle.
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
}

TEST_F(RegistryStore, RejectsWhatItCannotStoreFaithfully) {
  HKEY k = create();
  DWORD v = 7;
  // A REG_DWORD has to be exactly 4 bytes, so 2 are refused rather than padded.
  EXPECT_EQ(RegSetValueExA(k, "short", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(k, "binary", 0, 3 /* REG_BINARY */, reinterpret_cast<BYTE*>(&v), 4),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
  // A parent step, a slash inside a part, an empty part and a single dot: used as path parts,
  // these would name some other place than the key asked for.
  for (const char* bad : {"SOFTWARE\\..\\x", "SOFTWARE\\a/b", "SOFTWARE\\\\x", "SOFTWARE\\."}) {
    HKEY r;
    char cls[] = "Key";
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, bad, 0, cls, 0, KEY_ALL_ACCESS, nullptr, &r, nullptr),
              ERROR_INVALID_NAME)
        << bad;
  }
  EXPECT_FALSE(fs::exists(home / "x"));
  // Followed literally, "SOFTWARE\..\x" would step back out of the SOFTWARE folder and land here.
  EXPECT_FALSE(fs::exists(home / "registry" / "x.reg"));
}

TEST_F(RegistryStore, DamagedLinesAreSkippedWithALogLineAndKeptOnRewrite) {
  const std::string damaged =
      "# hand-edited\n"
      "dword \"flags\" 5\n"
      "dword \"land_shadows\" 99999999999\n"          // out of range
      "sz \"gfx_quality\" \"hi\n"                       // no closing quote
      "garbage \x01\x02\xff line\n"
      "sz \"bad escape\" \"%G1\"\n"
      "sz \"notice\" \"ok%0A\"\r\n"                     // CRLF is fine
      "dword \"flags\" 6\n"                             // a second one: the first counts
      "sz \"tail\" \"no newline\"";
  writeFile(damaged);

  DWORD type;
  std::string bytes;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(query("flags", &type, &bytes), ERROR_SUCCESS);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes, dwordBytes(5));
  EXPECT_NE(log.find("Tessaril.reg(3): unreadable value skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("Tessaril.reg(4): unreadable value skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("Tessaril.reg(5): unreadable value skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("Tessaril.reg(6): unreadable value skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("Tessaril.reg(8): second value 'flags' skipped"), std::string::npos) << log;
  // A value on a skipped line counts as absent, so the caller gets the ordinary "not found" and no
  // special error for damage.
  EXPECT_EQ(query("land_shadows", &type, &bytes), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(query("gfx_quality", &type, &bytes), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(query("notice", &type, &bytes), ERROR_SUCCESS);
  // %0A decodes to a line feed, while the carriage return that ends the line is not part of the
  // value.
  EXPECT_EQ(bytes, "ok\n");
  ASSERT_EQ(query("tail", &type, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, "no newline");

  // A write replaces the good value and keeps every line it could not read, byte for byte.
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(set("flags", REG_DWORD, dwordBytes(9)), ERROR_SUCCESS);
  ::testing::internal::GetCapturedStdout();
  std::string text = fileText();
  for (const char* kept : {"# hand-edited\n", "dword \"land_shadows\" 99999999999\n", "sz \"gfx_quality\" \"hi\n",
                           "garbage \x01\x02\xff line\n", "sz \"bad escape\" \"%G1\"\n", "dword \"flags\" 6\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  EXPECT_NE(text.find("dword \"flags\" 9\n"), std::string::npos) << text;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(query("flags", &type, &bytes), ERROR_SUCCESS);
  ::testing::internal::GetCapturedStdout();
  // The line with 6 is still in the file and the first of two counts, so reading 9 also shows that
  // the new value was written ahead of it.
  EXPECT_EQ(bytes, dwordBytes(9));
}

TEST_F(RegistryStore, FailedWriteLeavesTheKeyFileAsItWasAndSaysSo) {
  ASSERT_EQ(set("flags", REG_DWORD, dwordBytes(1)), ERROR_SUCCESS);
  std::string before = fileText();
  regStoreSimulateWriteError(ERROR_DISK_FULL);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(set("flags", REG_DWORD, dwordBytes(2)), ERROR_DISK_FULL);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("can't write"), std::string::npos);
  EXPECT_EQ(fileText(), before);
  // No temporary file is left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(keyFile().parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(RegistryStore, KeyFileThatCannotBeReadIsNeverOverwritten) {
  // A folder where the key file should be: it exists but cannot be read as a file.
  fs::create_directories(keyFile());
  // A store that cleared the folder away to make room for its file would lose this one, which is
  // checked at the end.
  fs::path inside = keyFile() / "keep";
  std::ofstream(inside) << "x";
  ::testing::internal::CaptureStdout();
  DWORD type;
  std::string bytes;
  EXPECT_NE(query("flags", &type, &bytes), ERROR_SUCCESS);
  // set() goes through create(), which expects success, so opening the key must still work and the
  // write itself must fail.
  EXPECT_NE(set("flags", REG_DWORD, dwordBytes(3)), ERROR_SUCCESS);
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(inside));
}

// Each unreadable line once, however many values are read from the file.
TEST_F(RegistryStore, UnreadableLinesAreLoggedOncePerFile) {
  writeFile("garbage\ndword \"flags\" 5\ndword \"flags\" 6\n");
  DWORD type;
  std::string bytes;
  ::testing::internal::CaptureStdout();
  // Each query opens and closes its own handle, so logging once has to hold across handles. The
  // whole log is compared below, so a repeated line would fail the test.
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(query("flags", &type, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(query("other", &type, &bytes), ERROR_FILE_NOT_FOUND);
  }
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(log,
            "registry: " + keyFile().string() + "(1): unreadable value skipped\n" +
            "registry: " + keyFile().string() + "(3): second value 'flags' skipped\n");
}

// 100 000 lines, half of them values: read in one linear pass (a pass per line took minutes).
TEST_F(RegistryStore, LongKeyFileIsReadInLinearTime) {
  std::string text;
  const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";  // names ignore letter case
  for (int i = 0; i < 50000; i++) {
    text += "sz \"";
    // Writes i as four base-36 digits, lowest first: 1 becomes "1000" and 49999 becomes "vk21".
    // Four digits have room for 1679616 numbers, so no two names are equal and none is skipped as
    // a second value.
    for (int v = i, k = 0; k < 4; k++, v /= 36) text += digits[v % 36];
    text += "\" \"\"\n#\n";
  }
  // Each round adds 15 bytes, 750000 in all. The file has to stay below 1 MiB, or the store would
  // refuse to read it.
  ASSERT_LT(text.size(), size_t(1) << 20);
  // Stands on the last line, so finding it takes a read of the whole file.
  writeFile(text + "dword \"last\" 7\n");
  DWORD type;
  std::string bytes;
  ::testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(query("last", &type, &bytes), ERROR_SUCCESS);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "every line readable";
  EXPECT_EQ(bytes, dwordBytes(7));
  // This is i = 35 + 35*36 + 0*1296 + 1*46656 = 47951, a name from late in the loop.
  ASSERT_EQ(query("zz01", &type, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // A generous bound: about 0.02 s here, 0.2 s under the sanitizers; a search per line took 13 s.
  EXPECT_LT(seconds, 2.0) << "two reads of the key";
}

// What cannot be a key file is refused at once, with a log line, and is never replaced: the
// read runs in a child process that a timer ends, so a store that blocks fails instead of hanging.
TEST_F(RegistryStore, OnlyARegularFileOfAtMost1MiBIsRead) {
  // make puts the object at the key file's path, and logged is the end of the message expected for
  // it. Opening a FIFO to read can block when nobody writes, and /dev/zero never ends. The last
  // case is a single byte over the limit.
  const struct {
    const char* what;
    void (*make)(const fs::path& file);
    const char* logged;
  } cases[] = {
      {"FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "is not a regular file: not read"},
      {"link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       "is not a regular file: not read"},
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, "is not a regular file: not read"},
      {"over 1 MiB", [](const fs::path& f) { std::ofstream(f) << std::string((1 << 20) + 1, '#'); },
       "is larger than 1 MiB: not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's object away, so that make finds the path free.
    fs::remove_all(home / "registry");
    fs::create_directories(keyFile().parent_path());
    c.make(keyFile());
    // Looks at the link itself; fs::status would follow it to the device and miss a link that had
    // been replaced.
    const auto status = fs::symlink_status(keyFile());
    // The child exits with 0 only if both the read and the write failed. An alarm kills it by
    // signal, which does not count as an exit with code 0. The captured log is copied to stderr
    // because that is the stream the pattern is matched against.
    EXPECT_EXIT(
        {
          alarm(10);
          DWORD type;
          std::string bytes;
          ::testing::internal::CaptureStdout();
          const LONG read = query("flags", &type, &bytes);
          const LONG write = set("flags", REG_DWORD, dwordBytes(1));
          std::string log = ::testing::internal::GetCapturedStdout();
          fprintf(stderr, "%s", log.c_str());
          exit(read != ERROR_SUCCESS && write != ERROR_SUCCESS ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), std::string("Tessaril.reg' ") + c.logged);
    EXPECT_EQ(fs::symlink_status(keyFile()).type(), status.type()) << "left in place";
  }
}

TEST_F(RegistryStore, ConfigFolderFollowsTheBaseDirectoryRules) {
  // Lies inside home, so TearDown removes it with the rest.
  fs::path other = home / "home";
  fs::create_directories(other);
  const char* savedHome = getenv("HOME");
  // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards savedHome
  // serves only to tell whether HOME was set.
  std::string saved = savedHome ? savedHome : "";
  setenv("HOME", other.c_str(), 1);
  // Unset or relative XDG_CONFIG_HOME: $HOME/.config.
  for (bool relative : {false, true}) {
    if (relative) setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    else unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(set("v", REG_SZ, "x"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(other / ".config" / "registry" / "SOFTWARE" / "Quorvane Games" / "Tessaril.reg"));
    // Without this the second round could pass on the file left by the first.
    fs::remove_all(other / ".config");
  }
  // A store that took the relative value as it stands would have made this folder in the current
  // directory.
  EXPECT_FALSE(fs::exists("relative"));
  // HOME outlives the fixture and is put back here, whereas SetUp sets XDG_CONFIG_HOME anew for
  // each test.
  if (savedHome) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
}

}  // namespace
