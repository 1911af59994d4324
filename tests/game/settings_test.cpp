// Settings from defaults, the stored registry values and the command line, in that order.
#include "game/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/registry.h"
#include "platform/win32_registry.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// One registry value to store before a run, kept as raw bytes so that a case can also store a
// wrong type or text with NULs inside.
struct Value {
  const char* name;
  uint32_t type;
  std::string bytes;  // REG_SZ text as stored, or the 4 bytes of a REG_DWORD
};
// Copies the number's 4 bytes in the machine's own order.
Value dword(const char* name, uint32_t v) {
  return {name, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4)};
}
Value sz(const char* name, std::string text) { return {name, REG_SZ, std::move(text)}; }

// The cases fill this by position, so the order of the fields must not change without them.
struct Expect {
  int fullscreen, antiAliasing, vsync, objectShadows, landShadows, gfxQuality, postEffect;
  int width, height;
};
// Windowed, no anti-aliasing, vsync and object shadows on, land shadows 2, high quality, post
// effect on; the size 0 x 0 means that no option chose one.
constexpr Expect kDefaults = {0, 0, 1, 1, 2, 1, 1, 0, 0};

struct Case {
  const char* what;
  std::vector<Value> stored;
  std::vector<const char*> args;  // after the program name
  Expect expect;
};

// Works on its own copy of e, so kDefaults and allOff stay as they are and a case names just the
// field that differs.
Expect with(Expect e, int Expect::*field, int v) {
  e.*field = v;
  return e;
}

class Settings : public ::testing::Test {
 protected:
  fs::path home;
  void SetUp() override {
    home = makeTempDir("settings-");
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    // As at program start: loadSettings sets only some defaults itself.
    fullscreen = 1;
    // This and the neighbouring fullscreen, vsync and window size start away from their defaults,
    // so a passing case proves that loadSettings set them. The four below start at their defaults
    // and have to survive when nothing overrides them.
    antiAliasing = 1;
    vsync = 0;
    windowWidth = windowHeight = 99;
    objectShadows = 1;
    landShadows = 2;
    gfxQuality = 1;
    postEffectEnabled = 1;
  }
  void TearDown() override {
    // The argument list is global to the process, so it is emptied for whatever runs next.
    setCommandLineArgs(0, nullptr);
    fs::remove_all(home);
  }
  void run(const Case& c) {
    // Passing the byte count explicitly lets embedded NULs and over-long text reach the store
    // unchanged.
    for (const Value& v : c.stored)
      ASSERT_TRUE(writeRegistry(v.name, v.type, v.bytes.data(), uint32_t(v.bytes.size()))) << v.name;
    // Options begin after the program name, as in a real argv.
    std::vector<const char*> argv = {"game"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    setCommandLineArgs(int(argv.size()), argv.data());
    loadSettings();
    const Expect& e = c.expect;
    EXPECT_EQ(fullscreen, e.fullscreen);
    EXPECT_EQ(antiAliasing, e.antiAliasing);
    EXPECT_EQ(vsync, e.vsync);
    EXPECT_EQ(objectShadows, e.objectShadows);
    EXPECT_EQ(landShadows, e.landShadows);
    EXPECT_EQ(gfxQuality, e.gfxQuality);
    EXPECT_EQ(postEffectEnabled, e.postEffect);
    EXPECT_EQ(windowWidth, e.width);
    EXPECT_EQ(windowHeight, e.height);
  }
};

}  // namespace

TEST_F(Settings, TableOfStoredValuesAndOptions) {
  // What flags 0 gives: vsync and object shadows drop from their defaults too, while land shadows
  // and quality, stored under names of their own, keep theirs.
  const Expect allOff = {0, 0, 0, 0, 2, 1, 1, 0, 0};
  // The flags bits are 1 fullscreen, 2 anti-aliasing, 4 vsync and 8 object shadows. Land shadows
  // are held to 0..2, so 7 becomes 2 and -1 becomes 0. A value of the wrong type or an unknown
  // word leaves the default. Options match exactly, case included, override stored values, and the
  // later of two opposing ones wins.
  const Case cases[] = {
      {"no key, no options", {}, {}, kDefaults},
      {"flags 16: only an unused bit, all four off", {dword("flags", 16)}, {}, allOff},
      {"flags 0", {dword("flags", 0)}, {}, allOff},
      {"flags 15", {dword("flags", 15)}, {}, {1, 1, 1, 1, 2, 1, 1, 0, 0}},
      {"flags 2: anti-aliasing only", {dword("flags", 2)}, {}, {0, 1, 0, 0, 2, 1, 1, 0, 0}},
      {"flags stored as a string", {sz("flags", "15")}, {}, kDefaults},
      {"quality HIGH in capitals", {sz("gfx_quality", "HIGH")}, {}, kDefaults},
      {"quality low", {sz("gfx_quality", "low")}, {}, with(kDefaults, &Expect::gfxQuality, 0)},
      {"quality LoW", {sz("gfx_quality", "LoW")}, {}, with(kDefaults, &Expect::gfxQuality, 0)},
      {"quality unknown word", {sz("gfx_quality", "medium")}, {}, kDefaults},
      {"quality low with a trailing space", {sz("gfx_quality", "low ")}, {}, kDefaults},
      {"quality 40 bytes", {sz("gfx_quality", "low" + std::string(37, 'x'))}, {}, kDefaults},
      {"quality 40 bytes starting low + NULs", {sz("gfx_quality", std::string("low\0", 4) + std::string(36, 'y'))}, {}, kDefaults},
      {"quality as a dword", {dword("gfx_quality", 0)}, {}, kDefaults},
      {"land shadows 1", {dword("land_shadows", 1)}, {}, with(kDefaults, &Expect::landShadows, 1)},
      {"land shadows 0", {dword("land_shadows", 0)}, {}, with(kDefaults, &Expect::landShadows, 0)},
      {"land shadows 7 clamped", {dword("land_shadows", 7)}, {}, kDefaults},
      {"land shadows -1 clamped", {dword("land_shadows", 0xFFFFFFFFu)}, {}, with(kDefaults, &Expect::landShadows, 0)},
      {"land shadows as a string", {sz("land_shadows", "1")}, {}, kDefaults},
      {"-720", {}, {"-720"}, {0, 0, 1, 1, 2, 1, 1, 1280, 720}},
      {"-720 then -360", {}, {"-720", "-360"}, {0, 0, 1, 1, 2, 1, 1, 640, 360}},
      {"-360 then -720", {}, {"-360", "-720"}, {0, 0, 1, 1, 2, 1, 1, 1280, 720}},
      {"-AA is no option", {}, {"-AA", "aa", "-aa "}, kDefaults},
      {"-aa", {}, {"-aa"}, with(kDefaults, &Expect::antiAliasing, 1)},
      {"-aa then -noaa", {}, {"-aa", "-noaa"}, kDefaults},
      {"-noaa over stored anti-aliasing", {dword("flags", 15)}, {"-noaa"}, {1, 0, 1, 1, 2, 1, 1, 0, 0}},
      {"-gfx-low over stored high", {sz("gfx_quality", "high")}, {"-gfx-low"}, with(kDefaults, &Expect::gfxQuality, 0)},
      {"-gfx-high over stored low", {sz("gfx_quality", "low")}, {"-gfx-high"}, kDefaults},
      {"-novs", {}, {"-novs"}, with(kDefaults, &Expect::vsync, 0)},
      {"-vs over stored vsync off", {dword("flags", 0)}, {"-vs"}, with(allOff, &Expect::vsync, 1)},
      {"-fullscr", {}, {"-fullscr"}, with(kDefaults, &Expect::fullscreen, 1)},
      {"-fullscr then -win", {}, {"-fullscr", "-win"}, kDefaults},
      {"-win over stored fullscreen", {dword("flags", 1)}, {"-win"}, allOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home / "registry");
    // Puts the globals back before each row. Without it the quality 0 from a "low" row would carry
    // into the next one, as loadSettings does not reset that field.
    SetUp();
    run(c);
  }
}

// Starting from a value no word gives, so "kept" shows.
TEST_F(Settings, QualityWordsAreMatchedIgnoringCase) {
  // Only the whole word counts: "lo" and "highest" leave the 7. The last entry is a C string, so
  // it ends at its NUL and is stored as "hi".
  const struct {
    const char* stored;
    int quality;
  } words[] = {{"HIGH", 1}, {"High", 1}, {"high", 1}, {"low", 0}, {"LOW", 0},
               {"lo", 7}, {"highest", 7}, {"", 7}, {"hi\0gh", 7}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.stored);
    ASSERT_TRUE(writeRegistryString("gfx_quality", w.stored));
    // The 7 lands in gfxQuality, the last field.
    StoredSettings s = {0, 0, 0, 0, 0, 7};
    readStoredSettings(s);
    EXPECT_EQ(s.gfxQuality, w.quality);
  }
}

// Writes the store's file by hand, because the registry calls could not produce such contents.
TEST_F(Settings, DamagedRegistryFileKeepsTheDefaults) {
  const fs::path dir = home / "registry" / "SOFTWARE" / "Quorvane Games";
  fs::create_directories(dir);
  FILE* f = fopen((dir / "Tessaril.reg").c_str(), "wb");
  ASSERT_TRUE(f);
  // Three kinds of damage: a dword that is no number, a line of stray bytes, and a string with no
  // closing quote. Were that last line accepted, quality would come out as 0 instead of the
  // default 1.
  fputs("dword \"flags\" banana\n\x01\x02garbage\nsz \"gfx_quality\" \"low\n", f);
  fclose(f);
  // The stored list is empty so that nothing rewrites the damaged file before loadSettings reads
  // it.
  run({"damaged", {}, {}, kDefaults});
}

// Checks the round trip at three levels: the raw registry values, readStoredSettings, and the full
// loadSettings.
TEST_F(Settings, LauncherWritesWhatTheGameReadsBack) {
  StoredSettings out = {1, 0, 1, 0, 1, 0};
  ASSERT_TRUE(writeStoredSettings(out));
  uint32_t flags = 0;
  ASSERT_TRUE(readRegistryDword("flags", &flags));
  // Fullscreen (1) and vsync (4) are on, the other two off: 1 + 4 = 5.
  EXPECT_EQ(flags, 0x5u);
  // The zero fill supplies the terminator that the stored text lacks, which the string comparison
  // below needs.
  char text[8] = {};
  // size goes in as the buffer's capacity and comes back as the number of bytes stored.
  uint32_t size = sizeof text, type = 0;
  ASSERT_TRUE(readRegistry(&size, "gfx_quality", &type, text));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 3u);  // "low" without a terminator
  EXPECT_STREQ(text, "low");

  // No valid setting is 9, so a field the read skipped would show.
  StoredSettings in = {9, 9, 9, 9, 9, 9};
  readStoredSettings(in);
  EXPECT_EQ(in.fullscreen, 1);
  EXPECT_EQ(in.antiAliasing, 0);
  EXPECT_EQ(in.vsync, 1);
  EXPECT_EQ(in.objectShadows, 0);
  EXPECT_EQ(in.landShadows, 1);
  EXPECT_EQ(in.gfxQuality, 0);

  // Stores nothing new, so the values written above are what the game loads; the post effect and
  // window size are not part of them and keep their defaults.
  run({"read by the game", {}, {}, {1, 0, 1, 0, 1, 0, 1, 0, 0}});
}
