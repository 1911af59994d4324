// The real portico in its own X server, driven with xdotool: the window shows exactly the
// panel drawn in memory, Visit site runs the opener with the address and the launcher stays,
// Start stores the settings and runs the game beside it, a missing game is reported, Alt+F4
// ends without storing, and without a display it stops at once with exit code 100.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/registry.h"
#include "launcher/panel.h"
#include "launcher/screenBuffer.h"
#include "launcher/swrender.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// An X window dump (xwd) as 0xRRGGBB pixels, or empty when it is not one this reads.
std::vector<uint32_t> readXwd(const fs::path& path, int* width, int* height) {
  const std::string f = readFile(path);
  auto word = [&](size_t i) -> uint32_t {
    const unsigned char* p = (const unsigned char*)f.data() + 4 * i;
    return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
  };
  if (f.size() < 100) return {};
  const uint32_t headerSize = word(0), format = word(2), w = word(4), h = word(5), byteOrder = word(7),
                 bpp = word(11), bytesPerLine = word(12), ncolors = word(19);
  if (format != 2 || bpp != 32) return {};
  const size_t start = headerSize + 12 * (size_t)ncolors;
  if (f.size() < start + (size_t)bytesPerLine * h) return {};
  std::vector<uint32_t> px(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const unsigned char* p = (const unsigned char*)f.data() + start + (size_t)y * bytesPerLine + 4 * x;
      const uint32_t v = byteOrder == 0 ? (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24
                                        : (uint32_t)p[3] | p[2] << 8 | p[1] << 16 | (uint32_t)p[0] << 24;
      px[y * w + x] = v & 0xFFFFFFu;
    }
  *width = (int)w;
  *height = (int)h;
  return px;
}

const fs::path kRegistryFile = fs::path("registry") / "SOFTWARE" / "Quorvane Games" / "Tessaril.reg";

class Portico : public testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("portico-");
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "path");
    fs::copy_file(PORTICO_BINARY, dir / "portico");
    fs::copy_file(buildBinDir() / "font.tga", dir / "font.tga");
    writeScript(dir / "path" / "xdg-open", "printf '%s|' \"$@\" >\"${0%/*}/opened\"\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  // Runs the driving script with the launcher started in the background as $pid. Helpers:
  // `waitfor FILE TEXT` waits (up to 10 s) until FILE holds TEXT; `click X Y` clicks there in
  // the window; `finish` waits for the launcher to end (killing it after 10 s) and keeps its
  // exit code in rc.
  void drive(const std::string& steps) {
    const std::string script = R"SH(
set -u
xdotool mousemove 0 0
XDG_CONFIG_HOME="$DIR/config" PATH="$DIR/path:$PATH" TESSARIL_NO_DIALOGS=1 "$DIR/portico" >"$DIR/out" 2>"$DIR/err" &
pid=$!
waitfor() { i=0; while [ $i -lt 200 ] && ! grep -q -- "$2" "$1" 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
# A capture of the window once it shows more than black (its first paint can be late on a busy
# machine, and the panel has no black background), waiting up to 5 s.
shot() { for k in $(seq 100); do xwd -silent -id "$win" -out "$1"
  [ "$(tail -c 65536 "$1" | tr -d '\000' | head -c 1 | wc -c)" -gt 0 ] && break; sleep 0.05; done; }
finish() { i=0; while [ $i -lt 200 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
  kill -0 $pid 2>/dev/null && kill -KILL $pid; wait $pid; echo $? >"$DIR/rc"; }
waitfor "$DIR/out" 'resized screen buffer to 640x480'
# The window gets its title a moment after it is made.
for k in $(seq 100); do win=$(xdotool search --name 'Tessaril Launcher' | head -n1); [ -n "$win" ] && break; sleep 0.05; done
[ -n "$win" ] || { echo "no window" >"$DIR/rc"; kill -KILL $pid; exit 0; }
sleep 0.3
)SH" + steps;
    std::ofstream(dir / "drive.sh") << script;
    const std::string cmd = "DIR='" + dir.string() + "' bash '" + (dir / "drive.sh").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string out() { return readFile(dir / "out"); }
  std::string err() { return readFile(dir / "err"); }
  int rc() { return std::atoi(readFile(dir / "rc").c_str()); }
  bool stored() { return fs::exists(dir / "config" / kRegistryFile); }
};

// The panel as this process draws it in memory, with the same (empty) store and font; the
// centres of the elements to click.
struct Reference {
  std::vector<uint32_t> px;
  int x[13] = {}, y[13] = {};
  explicit Reference(const fs::path& dir) {
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    snprintf(baseDir, sizeof baseDir, "%s/", dir.c_str());
    resizeScreenBuffer(640, 480);
    createLauncherUi();
    drawLauncherUi(screenBuffer.ptr(), 4 * 640, 640, 480);
    for (int i = 0; i < 640 * 480; ++i) px.push_back(screenBuffer[i] & 0xFFFFFFu);
    for (int id = 1; id <= 12; ++id) {
      const GuiRect& r = launcherScreen->root->findById(id)->paddingRect;
      x[id] = (int)((r.left + r.right) / 2);
      y[id] = (int)((r.top + r.bottom) / 2);
    }
    destroyLauncherUi();
    freeScreenBuffer();
    softwareGuiRenderer.releaseFonts();
  }
  std::string at(int id) const { return std::to_string(x[id]) + " " + std::to_string(y[id]); }
};

TEST_F(Portico, ShowsThePanelOpensTheSiteAndStartsTheGameWithTheStoredSettings) {
  writeScript(dir / "game", "printf '%s|' \"$0\" \"$@\" >\"${0%/*}/ran\"\n"
                            "cat \"$XDG_CONFIG_HOME/registry/SOFTWARE/Quorvane Games/Tessaril.reg\" >\"${0%/*}/seen\"\n");
  const Reference ref(dir);
  drive("shot \"$DIR/shot.xwd\"\n"
        "click " + ref.at(CMD_VISIT_SITE) + "\n"
        "waitfor \"$DIR/path/opened\" '|'\n"
        "sleep 0.3; kill -0 $pid && echo yes >\"$DIR/alive\"\n"
        "click " + ref.at(CMD_FULLSCREEN) + "\n"
        "click " + ref.at(CMD_GFX_QUALITY) + "\n"
        "click " + ref.at(CMD_START) + "\n"
        "finish\n"
        "waitfor \"$DIR/seen\" 'flags'\n");
  EXPECT_EQ(rc(), 0) << out() << err();

  // Every pixel of the window is the panel drawn in memory.
  int w = 0, h = 0;
  const std::vector<uint32_t> shot = readXwd(dir / "shot.xwd", &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int differ = 0, first = -1;
  for (int i = 0; i < w * h; ++i)
    if (shot[i] != ref.px[i] && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0) << "first at " << first % w << "," << first / w << ": " << std::hex << shot[first]
                       << " instead of " << ref.px[first];

  // The opener got the address; the launcher was still there after it.
  EXPECT_EQ(readFile(dir / "path" / "opened"), std::string(siteUrl) + "|");
  EXPECT_EQ(readFile(dir / "alive"), "yes\n");
  // The game beside it, with its path as its only argument, after the settings were stored.
  EXPECT_EQ(readFile(dir / "ran"), (dir / "game").string() + "|");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  uint32_t flags = 0, land = 0;
  char quality[8] = {};
  EXPECT_TRUE(readRegistryDword("flags", &flags));
  EXPECT_TRUE(readRegistryDword("land_shadows", &land));
  EXPECT_TRUE(readRegistryString("gfx_quality", quality, sizeof quality));
  EXPECT_EQ(flags, 13u);
  EXPECT_EQ(land, 2u);
  EXPECT_STREQ(quality, "low");
  EXPECT_NE(out().find("started '" + (dir / "game").string() + "'"), std::string::npos) << out();
  EXPECT_NE(out().find("closed all systems"), std::string::npos) << out();
}

TEST_F(Portico, AMissingGameIsReportedAndTheLauncherStaysUntilAltF4) {
  const Reference ref(dir);
  drive("click " + ref.at(CMD_START) + "\n"
        "waitfor \"$DIR/err\" \"can't start the game\"\n"
        "sleep 0.3; kill -0 $pid && echo yes >\"$DIR/alive\"\n"
        "xdotool key --window \"$win\" alt+F4\n"
        "finish\n");
  EXPECT_EQ(rc(), 0) << out() << err();
  EXPECT_EQ(readFile(dir / "alive"), "yes\n") << err();
  EXPECT_NE(err().find("can't start the game '" + (dir / "game").string() + "'"), std::string::npos) << err();
}

TEST_F(Portico, AltF4EndsWithoutStoringAnything) {
  drive("xdotool key --window \"$win\" alt+F4\nfinish\n");
  EXPECT_EQ(rc(), 0) << out() << err();
  EXPECT_FALSE(stored());
  const std::string o = out(), tail = "closing...\nclosed all systems\n";
  ASSERT_GE(o.size(), tail.size()) << o;
  EXPECT_EQ(o.substr(o.size() - tail.size()), tail) << o;
}

TEST_F(Portico, WithoutADisplayItStopsAtOnceWithExitCode100) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" + (dir / "config").string() +
                          "' TESSARIL_NO_DIALOGS=1 timeout 20 '" + (dir / "portico").string() + "' >'" +
                          (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'; echo $? >'" +
                          (dir / "rc").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(rc(), 100) << out() << err();
  EXPECT_NE(err().find("can't create the launcher window"), std::string::npos) << err();
  EXPECT_NE(out().find("closed all systems"), std::string::npos) << out();
}

// A folder too long for the launcher's names: a clear stop instead of starting or reading files
// from the working directory.
TEST_F(Portico, FolderTooLongForItsNamesIsFatal) {
  fs::path folder = dir;
  while (folder.string().size() < 300) folder /= std::string(60, 'x');
  fs::create_directories(folder);
  fs::copy_file(dir / "portico", folder / "portico");
  const std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() +
                          "' TESSARIL_NO_DIALOGS=1 timeout 20 '" + (folder / "portico").string() + "' >'" +
                          (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'; echo $? >'" +
                          (dir / "rc").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(rc(), 100) << out() << err();
  EXPECT_NE(err().find("can't determine the program's folder: '" + folder.string() + "/' is longer than 259"),
            std::string::npos)
      << err();
  EXPECT_EQ(out().find("app path"), std::string::npos) << out();
}

}  // namespace
