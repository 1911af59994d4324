// bin/game -360 -gfx-low in its own X server, driven with xdotool and photographed with xwd:
// the world is drawn (land, water and sky each on screen) and the mouse turns the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/game/drive_test.h"
#include "tests/test_files.h"
#include "tests/xwd_picture.h"

namespace fs = std::filesystem;

namespace {

// In developer mode, flown up above the land: A looking ahead, B after the mouse turned the camera
// right, P looking down, C the same view after water was added everywhere.
const char* kScript = R"SH(
set -u
out="$DIR/out"; : >"$out"
XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 TESSARIL_TEST_SEED=4242 "$GAME" -360 -gfx-low >"$out" 2>"$DIR/err" &
pid=$!
waitlog() { i=0; while [ $i -lt 600 ] && [ "$(grep -c -- "$2" "$out")" -lt "$1" ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
waitlog 1 'free video memory'
win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
[ -n "$win" ] || { kill $pid; wait $pid; echo $? >"$DIR/rc"; exit 0; }
xdotool mousemove --window "$win" 320 180; sleep 1
xdotool key F9; sleep 0.3
xdotool keydown shift keydown q; sleep 1.5; xdotool keyup q keyup shift; sleep 0.7
xwd -silent -id "$win" -out "$DIR/a.xwd"
xdotool mousemove --window "$win" 440 180; sleep 1
xwd -silent -id "$win" -out "$DIR/b.xwd"
xdotool mousemove --window "$win" 320 180; sleep 0.3; xdotool mousemove --window "$win" 320 300; sleep 1
xwd -silent -id "$win" -out "$DIR/p.xwd"
xdotool key h; sleep 1.5
xwd -silent -id "$win" -out "$DIR/c.xwd"
xdotool key alt+F4
i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? >"$DIR/rc"
)SH";

// One picture per quality of the same world from the same place, right after start-up.
const char* kQualityScript = R"SH(
set -u
for q in high low; do
  args="-360"; [ $q = low ] && args="-360 -gfx-low"
  out="$DIR/out-$q"; : >"$out"
  XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 TESSARIL_TEST_SEED=4242 "$GAME" $args >"$out" 2>"$DIR/err-$q" &
  pid=$!
  i=0; while [ $i -lt 600 ] && ! grep -q 'free video memory' "$out" && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
  win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
  [ -n "$win" ] || { kill $pid; wait $pid; echo 1 >"$DIR/rc-$q"; continue; }
  xdotool mousemove --window "$win" 320 180; sleep 1.5
  xwd -silent -id "$win" -out "$DIR/$q.xwd"
  xdotool key alt+F4
  i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
  kill -0 $pid 2>/dev/null && kill -KILL $pid
  wait $pid; echo $? >"$DIR/rc-$q"
done
)SH";

int r(uint32_t c) { return (c >> 16) & 255; }
int g(uint32_t c) { return (c >> 8) & 255; }
int b(uint32_t c) { return c & 255; }
// Share of the pixels in rows y0..y1 whose colour differs by more than a trace.
double changed(const Picture& x, const Picture& y, int y0, int y1) {
  int n = 0, all = 0;
  for (int row = y0; row < y1; ++row)
    for (int col = 0; col < x.w; ++col, ++all) {
      const uint32_t u = x.at(col, row), v = y.at(col, row);
      n += std::abs(r(u) - r(v)) + std::abs(g(u) - g(v)) + std::abs(b(u) - b(v)) > 24 ? 1 : 0;
    }
  return all ? (double)n / all : 0.0;
}
size_t distinct(const Picture& x, int y0, int y1) {
  std::set<uint32_t> s(x.rgb.begin() + (size_t)y0 * x.w, x.rgb.begin() + (size_t)y1 * x.w);
  return s.size();
}

class WorldProcess : public GameDriveTest {
 protected:
  WorldProcess() : GameDriveTest("game-world-") {}
};

TEST_F(WorldProcess, LandWaterAndSkyAreDrawnAndTheMouseTurnsTheView) {
  ASSERT_EQ(drive(kScript), 0);
  const std::string out = readFile(dir / "out"), err = readFile(dir / "err");
  ASSERT_EQ(std::atoi(readFile(dir / "rc").c_str()), 0) << out << err;

  const Picture a = readXwd(dir / "a.xwd"), b2 = readXwd(dir / "b.xwd"), p = readXwd(dir / "p.xwd"),
                c = readXwd(dir / "c.xwd");
  ASSERT_EQ(a.w, 640) << "kept in " << dir;
  ASSERT_EQ(a.h, 360);
  ASSERT_EQ(b2.rgb.size(), a.rgb.size());
  ASSERT_EQ(c.rgb.size(), a.rgb.size());
  ASSERT_EQ(p.rgb.size(), a.rgb.size());

  std::set<uint32_t> colours(a.rgb.begin(), a.rgb.end());
  EXPECT_GT(colours.size(), 200u) << "the window is not one colour; kept in " << dir;
  // Turning the camera moves the land below the horizon, while the sky above it (a gradient
  // by height) stays much the same apart from the sun's glow.
  EXPECT_GT(changed(a, b2, a.h / 2, a.h), 0.1) << "the mouse turned the view over the land; kept in " << dir;
  EXPECT_LT(changed(a, b2, 50, 90), 0.75) << "sky above the horizon; kept in " << dir;
  EXPECT_GT(distinct(a, a.h / 2, a.h), 100u) << "land; kept in " << dir;
  // Water over the land changes the picture below the horizon.
  EXPECT_GT(changed(p, c, p.h / 2, p.h), 0.1) << "water; kept in " << dir;
}

TEST_F(WorldProcess, QualityHighLightsTheWorldOtherwiseThanLow) {
  ASSERT_EQ(drive(kQualityScript), 0);
  for (const char* q : {"high", "low"})
    ASSERT_EQ(std::atoi(readFile(dir / ("rc-" + std::string(q))).c_str()), 0)
        << q << readFile(dir / ("out-" + std::string(q))) << readFile(dir / ("err-" + std::string(q)));
  EXPECT_NE(readFile(dir / "out-high").find("Graphics quality: high"), std::string::npos);
  EXPECT_NE(readFile(dir / "out-low").find("Graphics quality: low"), std::string::npos);

  const Picture high = readXwd(dir / "high.xwd"), low = readXwd(dir / "low.xwd");
  ASSERT_EQ(high.w, 640) << "kept in " << dir;
  ASSERT_EQ(low.rgb.size(), high.rgb.size());
  EXPECT_GT(distinct(high, 0, high.h), 200u) << "not one colour; kept in " << dir;
  EXPECT_GT(distinct(high, high.h / 2, high.h), 100u) << "land; kept in " << dir;
  int differ = 0;
  for (size_t i = 0; i < high.rgb.size(); ++i) differ += high.rgb[i] != low.rgb[i] ? 1 : 0;
  EXPECT_GT(differ, (int)high.rgb.size() / 4) << "kept in " << dir;
}

}  // namespace
