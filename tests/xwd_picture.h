#pragma once
// Window dumps as xwd writes them (a big-endian header, the colour map, then 32-bit pixels in
// the server's byte order), for tests that photograph the real programs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_files.h"

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row 0 at the top
  uint32_t at(int x, int y) const { return rgb[(size_t)y * w + x]; }
};

// Empty on anything but a 32-bit ZPixmap dump of a sane size.
inline Picture readXwd(const std::filesystem::path& path) {
  const std::string s = readFile(path);
  Picture p;
  auto be32 = [&](size_t at) -> uint32_t {
    if (at + 4 > s.size()) return 0;
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint32_t)(uint8_t)s[at + 3];
  };
  const uint32_t headerSize = be32(0), format = be32(8), w = be32(16), h = be32(20), msbFirst = be32(28);
  const uint32_t bpp = be32(44), stride = be32(48), ncolors = be32(76);
  const uint32_t masks[3] = {be32(56), be32(60), be32(64)};
  if (format != 2 || bpp != 32 || w == 0 || h == 0 || w > 8192 || h > 8192) return p;
  const size_t data = headerSize + (size_t)ncolors * 12;
  if (data + (size_t)stride * h > s.size()) return p;
  auto channel = [](uint32_t v, uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return (v >> shift) & 255;
  };
  p.w = (int)w;
  p.h = (int)h;
  p.rgb.reserve((size_t)w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const size_t o = data + (size_t)y * stride + (size_t)x * 4;
      const uint32_t v = msbFirst ? be32(o)
                                  : (uint32_t)(uint8_t)s[o] | (uint32_t)(uint8_t)s[o + 1] << 8 |
                                        (uint32_t)(uint8_t)s[o + 2] << 16 | (uint32_t)(uint8_t)s[o + 3] << 24;
      p.rgb.push_back(channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]));
    }
  return p;
}
