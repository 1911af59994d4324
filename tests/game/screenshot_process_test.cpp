// PrintScreen in the real game (-360, its own X server, driven with xdotool): the PNG in shots/
// holds exactly the window's pixels, and the log says where it went.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// The game runs from a folder of its own (a copy of the executable beside links to the data), so
// its shots/ and cache/ are the test's.
const char* kScript = R"SH(
set -u
out="$DIR/out"
XDG_CONFIG_HOME="$DIR/config" TESSARIL_NO_DIALOGS=1 "$DIR/game" -360 >"$out" 2>"$DIR/err" &
pid=$!
waitlog() { i=0; while [ $i -lt 600 ] && ! grep -q -- "$1" "$out" && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; }
waitlog 'free video memory'
win=$(xdotool search --name 'Tessaril 0.06 DEMO' | head -n1)
[ -n "$win" ] || { kill $pid; wait $pid; echo $? >"$DIR/rc"; exit 0; }
sleep 1
xdotool key --window "$win" F9; sleep 1   # the free camera stands still
xdotool key --window "$win" Print
waitlog 'screenshot captured'
xwd -silent -id "$win" -out "$DIR/window.xwd"
xdotool key alt+F4
i=0; while [ $i -lt 400 ] && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done
kill -0 $pid 2>/dev/null && kill -KILL $pid
wait $pid; echo $? >"$DIR/rc"
)SH";

// An xwd header stores its fields as big-endian 32-bit words, whatever the machine's own order.
// Reading through unsigned char keeps a byte such as 0x80 from turning negative before the shift.
// The caller must make sure that at + 4 bytes exist.
uint32_t be32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// An xwd dump of a 24-bit TrueColor window as 0xRRGGBB words, top row first.
std::vector<uint32_t> readXwd(const std::string& f, int* w, int* h) {
  // The fixed part of an xwd header is 100 bytes, so this one check covers every be32 below; the
  // furthest reads bytes 76 to 79.
  if (f.size() < 100) return {};
  const uint32_t headerSize = be32(f, 0), bitsPerPixel = be32(f, 44), bytesPerLine = be32(f, 48),
                 byteOrder = be32(f, 28), colours = be32(f, 76);
  *w = int(be32(f, 16));
  *h = int(be32(f, 20));
  // The pixels follow the header, whose stated size includes the window name, and a colour table
  // of 12 bytes an entry.
  const size_t data = headerSize + size_t(colours) * 12;
  // Byte order 0 means least significant byte first, which the pixel loop relies on.
  if (bitsPerPixel != 32 || byteOrder != 0 || data + size_t(bytesPerLine) * *h > f.size()) return {};
  std::vector<uint32_t> px;
  for (int y = 0; y < *h; ++y)
    for (int x = 0; x < *w; ++x) {
      // Rows are stepped by bytesPerLine, since a row may be padded beyond w * 4. Each pixel lies
      // as blue, green, red and an unused byte.
      const auto* p = reinterpret_cast<const unsigned char*>(f.data() + data + size_t(y) * bytesPerLine + x * 4);
      px.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  return px;
}

TEST(ScreenshotProcess, PrintScreenWritesTheWindowAsPng) {
  const fs::path dir = makeProgramFolder("game-shot-");
  fs::create_directories(dir / "config");
  // copy_file refuses an existing target, so the entry already there has to go first.
  fs::remove(dir / "game");
  fs::copy_file(GAME_BINARY, dir / "game");
  fs::permissions(dir / "game", fs::perms::owner_all);
  std::ofstream(dir / "drive.sh") << kScript;
  const std::string cmd = "DIR='" + dir.string() + "' bash '" + (dir / "drive.sh").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = readFile(dir / "out");
  // The script's own status says nothing about the game, whose exit code arrives through the rc
  // file.
  ASSERT_EQ(std::atoi(readFile(dir / "rc").c_str()), 0) << out << readFile(dir / "err");

  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(
      "screenshot\\.\\.\\.\nscreenshot captured to '(shots/shot\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.png)' in \\d+ ms\n")))
      << out;
  int pw = 0, ph = 0, n = 0;
  // Asking for 4 channels fixes the stride at 4 bytes a pixel, whatever the PNG holds.
  unsigned char* png = stbi_load((dir / m[1].str()).c_str(), &pw, &ph, &n, 4);
  ASSERT_NE(png, nullptr) << m[1];
  int ww = 0, wh = 0;
  const std::vector<uint32_t> window = readXwd(readFile(dir / "window.xwd"), &ww, &wh);
  ASSERT_EQ(ww, 640);
  ASSERT_EQ(wh, 360);
  ASSERT_EQ(pw, ww);
  ASSERT_EQ(ph, wh);
  // Counting gives one failure with a total instead of up to 230400 separate ones.
  int differ = 0, opaque = 0;
  for (int i = 0; i < pw * ph; ++i) {
    const unsigned char* p = png + size_t(i) * 4;
    differ += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != window[size_t(i)];
    opaque += p[3] == 255;
  }
  stbi_image_free(png);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(opaque, pw * ph);
  // After a failure the folder stays, with the log, the dump and the PNG to look at.
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
