// bin/game -360 in its own X server, driven with xdotool: while Ctrl is held the spell grid is
// shown and the cursor stays where it is put (without Ctrl the mouse look puts it back at the
// centre every frame), and a right click on the grid's "Water sink" cell changes the
// right-hand spell box. The window is captured with xwd and compared region by region.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/drive_test.h"
#include "tests/test_files.h"
#include "tests/xwd_picture.h"

namespace fs = std::filesystem;

namespace {

// Pixels of the rectangle whose colour differs by more than 24 in some channel.
int changedPixels(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = a.at(x, y), q = b.at(x, y);
      for (int s = 0; s < 24; s += 8) {
        const int d = (int)((p >> s) & 255) - (int)((q >> s) & 255);
        if (d > 24 || d < -24) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

// Pixels of the rectangle where b shows a over-blended with the HUD's translucent grey
// (0x66777777: 40 % of grey 119 over 60 % of what was there), within 4 levels a channel.
int greyedPixels(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      bool match = true;
      for (int s = 0; s < 24 && match; s += 8) {
        const float want = 0.6f * (float)((a.at(x, y) >> s) & 255) + 0.4f * 119.0f;
        const float got = (float)((b.at(x, y) >> s) & 255);
        match = got > want - 4.0f && got < want + 4.0f;
      }
      n += match;
    }
  }
  return n;
}

// The driving script: the pointer positions to pointer.txt, three window dumps.
const char* kScript = R"SH(
set -u
out="$DIR/out"; ptr="$DIR/pointer.txt"
: >"$out"  # exists before waitlog first reads it
XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 "$GAME" -360 >"$out" 2>"$DIR/err" &
pid=$!
waitlog() { i=0; while [ $i -lt 600 ] && [ "$(grep -c -- "$2" "$out")" -lt "$1" ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
pointer() { eval "$(xdotool getmouselocation --shell)"; echo "$1 $X $Y" >>"$ptr"; }
waitlog 1 'free video memory'
win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
[ -n "$win" ] || { echo "no window" >"$ptr"; kill $pid; wait $pid; echo $? >"$DIR/rc"; exit 0; }
eval "$(xdotool getwindowgeometry --shell "$win")"; echo "window $X $Y" >>"$ptr"
# The mouse look puts the cursor back at the centre once frames are drawn (slowly on a busy
# machine): wait for that, then for the camera and the player to settle.
xdotool mousemove --window "$win" 40 40
centred() { eval "$(xdotool getmouselocation --shell)"; [ "$X" -eq $((WX + 320)) ] && [ "$Y" -eq $((WY + 180)) ]; }
eval "$(xdotool getwindowgeometry --shell "$win")"; WX=$X; WY=$Y
i=0; while [ $i -lt 200 ] && ! centred; do sleep 0.1; i=$((i+1)); done
pointer free
sleep 1.5
xwd -silent -id "$win" -out "$DIR/plain.xwd"
xdotool keydown ctrl; sleep 0.5
xdotool mousemove --window "$win" 192 336; sleep 1.5; pointer ctrl
xwd -silent -id "$win" -out "$DIR/grid.xwd"
xdotool click 3; sleep 0.5
xdotool keyup ctrl
i=0; while [ $i -lt 200 ] && ! centred; do sleep 0.1; i=$((i+1)); done
pointer released
sleep 0.5
xwd -silent -id "$win" -out "$DIR/picked.xwd"
xdotool key alt+F4
i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? >"$DIR/rc"
)SH";

class HudProcess : public GameDriveTest {
 protected:
  HudProcess() : GameDriveTest("game-hud-") {}
};

TEST_F(HudProcess, CtrlShowsTheGridFreesTheCursorAndAClickPicksTheSpell) {
  ASSERT_EQ(drive(kScript), 0);
  const std::string out = readFile(dir / "out"), err = readFile(dir / "err");
  ASSERT_EQ(std::atoi(readFile(dir / "rc").c_str()), 0) << out << err;

  const std::string pointers = readFile(dir / "pointer.txt");
  SCOPED_TRACE(pointers);
  std::istringstream p(pointers);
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

  const Picture plain = readXwd(dir / "plain.xwd"), grid = readXwd(dir / "grid.xwd"),
                picked = readXwd(dir / "picked.xwd");
  ASSERT_EQ(plain.w, 640) << "window dumps in " << dir;
  ASSERT_EQ(grid.w, 640);
  ASSERT_EQ(picked.w, 640);
  // 1 em = 16 pixels: the grid is the bottom 96 rows, the top boxes 48 rows high and 128 wide.
  // Most of the bottom 96 rows are the grid's grey boxes (not their gaps and captions).
  EXPECT_GT(greyedPixels(plain, grid, 0, 264, 640, 360), 640 * 96 / 2) << "the grid appears";
  EXPECT_LT(greyedPixels(plain, plain, 0, 264, 640, 360), 640 * 96 * 3 / 10);
  const int right = changedPixels(plain, picked, 512, 0, 640, 48);
  const int left = changedPixels(plain, picked, 384, 0, 512, 48);
  EXPECT_GT(right, 40) << "the right box reads the new spell";
  EXPECT_LT(left * 4, right) << "the left box keeps its spell";
}

}  // namespace
