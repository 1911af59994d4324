// bin/game -360 in its own X server, driven with xdotool: while Ctrl is held the cursor stays
// where it is put (without Ctrl the mouse look puts it back at the centre every frame).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// The driving script: the pointer positions to pointer.txt, three window dumps.
const char* kScript = R"SH(
set -u
out="$DIR/out"; ptr="$DIR/pointer.txt"
XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 "$GAME" -360 >"$out" 2>"$DIR/err" &
pid=$!
waitlog() { i=0; while [ $i -lt 600 ] && [ "$(grep -c -- "$2" "$out")" -lt "$1" ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
pointer() { eval "$(xdotool getmouselocation --shell)"; echo "$1 $X $Y" >>"$ptr"; }
waitlog 1 'free video memory'
win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
[ -n "$win" ] || { kill $pid; wait $pid; echo $? >"$DIR/rc"; exit 0; }
eval "$(xdotool getwindowgeometry --shell "$win")"; echo "window $X $Y" >>"$ptr"
sleep 0.5
xdotool mousemove --window "$win" 40 40; sleep 0.5; pointer free
xwd -silent -id "$win" -out "$DIR/plain.xwd"
xdotool keydown ctrl; sleep 0.3
xdotool mousemove --window "$win" 192 336; sleep 0.5; pointer ctrl
xwd -silent -id "$win" -out "$DIR/grid.xwd"
xdotool click 3; sleep 0.4
xdotool keyup ctrl; sleep 0.5; pointer released
xwd -silent -id "$win" -out "$DIR/picked.xwd"
xdotool key alt+F4
i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? >"$DIR/rc"
)SH";

class HudProcess : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("game-hud-");
    fs::create_directories(dir / "config");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }
};

TEST_F(HudProcess, CtrlFreesTheCursor) {
  std::ofstream(dir / "drive.sh") << kScript;
  const std::string cmd = "DIR='" + dir.string() + "' GAME='" + std::string(GAME_BINARY) + "' bash '" +
                          (dir / "drive.sh").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = readFile(dir / "out"), err = readFile(dir / "err");
  ASSERT_EQ(std::atoi(readFile(dir / "rc").c_str()), 0) << out << err;

  std::istringstream p(readFile(dir / "pointer.txt"));
  std::string word;
  int wx = 0, wy = 0, fx = 0, fy = 0, cx = 0, cy = 0, rx = 0, ry = 0;
  p >> word >> wx >> wy >> word >> fx >> fy >> word >> cx >> cy >> word >> rx >> ry;
  // The 640 x 360 client area's centre is (320, 180).
  EXPECT_EQ(fx - wx, 320) << "mouse look centres the cursor";
  EXPECT_EQ(fy - wy, 180);
  EXPECT_EQ(cx - wx, 192) << "with Ctrl held the cursor stays put";
  EXPECT_EQ(cy - wy, 336);
  EXPECT_EQ(rx - wx, 320) << "after Ctrl the mouse look takes the cursor again";
  EXPECT_EQ(ry - wy, 180);

}

}  // namespace
