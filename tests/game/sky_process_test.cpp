// bin/game -360 -gfx-low from a folder of its own in its own X server: saving sky.nut while the
// game runs changes the sky's pixels within two seconds, and a broken save keeps the game
// running with the sky it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/drive_test.h"
#include "tests/test_files.h"
#include "tests/xwd_picture.h"

namespace fs = std::filesystem;

namespace {

// A: the shipped sky, looking up in developer mode; B: two seconds after a save that paints the
// whole sky green; C: two and a half seconds after a save with a syntax error.
const char* kScript = R"SH(
set -u
out="$DIR/out"; : >"$out"
cd "$DIR/game"
XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 ./game -360 -gfx-low >"$out" 2>"$DIR/err" &
pid=$!
waitlog() { i=0; while [ $i -lt 600 ] && [ "$(grep -c -- "$2" "$out")" -lt "$1" ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
waitlog 1 'free video memory'
win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
[ -n "$win" ] || { kill $pid; wait $pid; echo $? >"$DIR/rc"; exit 0; }
xdotool key F9; sleep 0.5
for k in 1 2 3 4; do xdotool mousemove --window "$win" 320 180; sleep 0.3; xdotool mousemove --window "$win" 320 20; sleep 0.3; done
sleep 1
xwd -silent -id "$win" -out "$DIR/a.xwd"
cp "$DIR/green.nut" sky.nut
sleep 2
xwd -silent -id "$win" -out "$DIR/b.xwd"
printf 'function get_sky_colors(angle) { return [; }\n' >sky.nut
sleep 2.5
kill -0 $pid 2>/dev/null && echo yes >"$DIR/alive"
xwd -silent -id "$win" -out "$DIR/c.xwd"
xdotool key alt+F4
i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? >"$DIR/rc"
)SH";

// The light (entry 0) green, no tint (entry 5 white), nothing else.
const char* kGreenSky =
    "function get_sky_colors(angle) {\n"
    "  return [[0, 0.8, 0], [0, 0, 0], [1, 1, 1], [0, 0, 0], [0, 0, 0], [1, 1, 1], [0, 0, 0], [1, 1, 1],\n"
    "          [1, 0, 0], [1, 0, 0]];\n"
    "}\n";

double greenShare(const Picture& p) {
  int n = 0;
  for (uint32_t c : p.rgb) {
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    n += (g > r + 60 && g > b + 60) ? 1 : 0;
  }
  return p.rgb.empty() ? 0.0 : (double)n / (double)p.rgb.size();
}

class SkyProcess : public GameDriveTest {
 protected:
  SkyProcess() : GameDriveTest("game-sky-") {}
  void SetUp() override {
    GameDriveTest::SetUp();
    // The game reads its files from its own folder: a copy of the program and of the scripts it
    // will edit, links to everything else (the shader caches stay shared).
    const fs::path game = dir / "game";
    fs::create_directories(game);
    linkGameFiles(game);
    for (const char* f : {"game", "sky.nut", "sky_palette.nut"}) {
      fs::remove(game / f);
      fs::copy_file(buildBinDir() / f, game / f);
    }
    std::ofstream(dir / "green.nut") << kGreenSky;
  }
};

TEST_F(SkyProcess, SavedScriptRecoloursTheSkyAndABrokenSaveKeepsTheGameRunning) {
  ASSERT_EQ(drive(kScript), 0);
  const std::string out = readFile(dir / "out"), err = readFile(dir / "err");
  EXPECT_EQ(readFile(dir / "alive"), "yes\n") << "the game died after the broken save\n" << out << err;
  EXPECT_EQ(std::atoi(readFile(dir / "rc").c_str()), 0) << out << err;

  const Picture a = readXwd(dir / "a.xwd"), b = readXwd(dir / "b.xwd"), c = readXwd(dir / "c.xwd");
  ASSERT_EQ(a.w, 640) << "kept in " << dir;
  ASSERT_EQ(b.rgb.size(), a.rgb.size());
  ASSERT_EQ(c.rgb.size(), a.rgb.size());
  EXPECT_LT(greenShare(a), 0.05) << "the shipped sky; kept in " << dir;
  EXPECT_GT(greenShare(b), 0.4) << "the saved sky within two seconds; kept in " << dir;
  EXPECT_GT(greenShare(c), 0.4) << "the broken save keeps the sky it had; kept in " << dir;
  // The compile error of the broken save, as the VM reports it.
  EXPECT_NE(out.find("bin/" + (dir / "game" / "sky.nut").string() + "(1,"), std::string::npos) << out;
}

}  // namespace
