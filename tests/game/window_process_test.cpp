// bin/game -360 in its own X server, driven with xdotool: the window's client size, keys that
// reach the game, a resize that resets the device, Alt+Enter twice back to the same window, and
// Alt+F4 ending the game in order with exit code 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class WindowProcess : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("game-window-");
    fs::create_directories(dir / "config");
  }
  void TearDown() override { fs::remove_all(dir); }
};

// The driving script. `geom` appends "x y w h" of the window to geom.txt; `waitlog N TEXT`
// waits until TEXT appears at least N times in the log.
const char* kScript = R"SH(
set -u
out="$DIR/out"; geomf="$DIR/geom.txt"
: >"$out"  # exists before waitlog first reads it
XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 "$GAME" -360 >"$out" 2>"$DIR/err" &
pid=$!
waitlog() { i=0; while [ $i -lt 600 ] && [ "$(grep -c -- "$2" "$out")" -lt "$1" ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
geom() { eval "$(xdotool getwindowgeometry --shell "$win")"; echo "$X $Y $WIDTH $HEIGHT" >>"$geomf"; }
waitlog 1 'free video memory'
win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
[ -n "$win" ] || { echo "no window" >>"$geomf"; kill $pid; wait $pid; echo $? >"$DIR/rc"; exit 0; }
sleep 0.5
geom
# Keys reach the key state: F9 (developer mode), then G makes a new world.
xdotool key F9; sleep 0.3; xdotool key g
waitlog 2 'erosion droplets in'
# Clicks and the wheel go through the message pump without harm.
xdotool mousemove --window "$win" 100 80 click 1 click 3 click 4
# A resize resets the device to the new client size.
xdotool windowsize "$win" 800 450
waitlog 1 'resized d3d to 800x450 windowed'
geom
# Alt+Enter twice: fullscreen, then the same window again.
xdotool key alt+Return
waitlog 1 'fullscreen$'
sleep 0.5; geom
xdotool key alt+Return
waitlog 2 'resized d3d to 800x450 windowed'
sleep 0.5; geom
# Alt+F4 closes the window: the orderly shutdown.
xdotool key alt+F4
i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? >"$DIR/rc"
)SH";

TEST_F(WindowProcess, SizesKeysResizeFullscreenSwitchAndClose) {
  std::ofstream(dir / "drive.sh") << kScript;
  const std::string cmd = "DIR='" + dir.string() + "' GAME='" + std::string(GAME_BINARY) + "' bash '" +
                          (dir / "drive.sh").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = readFile(dir / "out"), err = readFile(dir / "err");
  const std::string geom = readFile(dir / "geom.txt");
  EXPECT_EQ(std::atoi(readFile(dir / "rc").c_str()), 0) << out << err;

  std::istringstream g(geom);
  int x[4][4] = {};
  for (auto& row : x)
    for (int& v : row) g >> v;
  // -360: a 640 x 360 client area centred in the 1920 x 1080 work area (no frame without a
  // window manager).
  EXPECT_EQ(x[0][0], 640) << geom;
  EXPECT_EQ(x[0][1], 360) << geom;
  EXPECT_EQ(x[0][2], 640) << geom;
  EXPECT_EQ(x[0][3], 360) << geom;
  EXPECT_EQ(x[1][2], 800) << geom;
  EXPECT_EQ(x[1][3], 450) << geom;
  // Fullscreen covers the display at its mode.
  EXPECT_EQ(x[2][0], 0) << geom;
  EXPECT_EQ(x[2][1], 0) << geom;
  EXPECT_EQ(x[2][2], 1920) << geom;
  EXPECT_EQ(x[2][3], 1080) << geom;
  // And back: the same position and size as before.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x[3][i], x[1][i]) << i << " in\n" << geom;

  EXPECT_EQ(count(out, "init d3d ok (640x360)"), 1u) << out;
  EXPECT_EQ(count(out, "erosion droplets in"), 2u) << out;  // the second from G
  EXPECT_NE(out.find("=== resizing d3d to 800x450 fullscreen\nresized d3d to 1920x1080 fullscreen"), std::string::npos)
      << out;
  EXPECT_EQ(count(out, "resized d3d to 800x450 windowed"), 2u) << out;
  EXPECT_EQ(count(out, "fullscreen\n"), 2u) << out;  // one switch there, not one per repeat
  const std::string tail = "closing...\n";
  EXPECT_NE(out.find(tail), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - std::string("closed all systems\n").size()), "closed all systems\n") << out;
}

}  // namespace

namespace {

// Without a display the window cannot be made: start-up stops with its fatal message and a
// failure code, instead of ending as if all went well.
TEST_F(WindowProcess, NoDisplayIsAFatalErrorNotASilentExit) {
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME='" +
                          (dir / "config").string() + "' TESSARIL_NO_DIALOGS=1 '" + std::string(GAME_BINARY) +
                          "' -360 >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'; echo $? >'" +
                          (dir / "rc").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = readFile(dir / "out"), err = readFile(dir / "err");
  EXPECT_NE(std::atoi(readFile(dir / "rc").c_str()), 0) << out << err;
  // the message once on standard error; the box's log line on standard output
  const std::string message = "can't create the main window: no usable display (x11 not available)";
  EXPECT_EQ(count(err, message), 1u) << err;
  EXPECT_NE(err.find("\n\n" + message + "\n"), std::string::npos) << err;
  EXPECT_NE(out.find("ERROR: " + message), std::string::npos) << out;
  EXPECT_NE(out.find("closed all systems"), std::string::npos) << out;
}

}  // namespace
