// Generates the terrain's DDS textures into the folder given as the only argument:
//   detail.dds  512 x 512 DXT1, grey detail noise around mid-grey, tileable, full mip chain;
//   foam.dds    256 x 256 DXT5, foam cells: white with the foam amount in alpha (and grey),
//               tileable, full mip chain.
// The pictures depend only on this code: every build makes the same files.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/dds_writer.h"

namespace {

using ddswriter::Image;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}
float unit(uint32_t h) { return float(h >> 8) * (1.0f / 16777216.0f); }

// Value noise on a lattice of `period` cells across the image, wrapping at its edges.
float periodicNoise(float u, float v, int period, uint32_t seed) {
  const float x = u * float(period), y = v * float(period);
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  auto corner = [&](int cx, int cy) {
    return unit(hash(uint32_t((cx % period + period) % period), uint32_t((cy % period + period) % period), seed));
  };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = corner(x0, y0) + (corner(x0 + 1, y0) - corner(x0, y0)) * sx;
  const float b = corner(x0, y0 + 1) + (corner(x0 + 1, y0 + 1) - corner(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

uint32_t grey(float value, float alpha = 1.0f) {
  auto byte = [](float f) { return uint32_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, f)) * 255.0f)); };
  const uint32_t g = byte(value);
  return byte(alpha) << 24 | g << 16 | g << 8 | g;
}

Image detail() {
  Image img;
  img.width = img.height = 512;
  img.pixels.resize(512 * 512);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const float u = float(x) / 512, v = float(y) / 512;
      float n = 0, amp = 0.5f, sum = 0;
      for (int o = 0; o < 5; ++o, amp *= 0.5f) {
        n += amp * periodicNoise(u, v, 8 << o, 17 + uint32_t(o));
        sum += amp;
      }
      // Mid-grey on average, so the land's colours keep their brightness.
      img.pixels[size_t(y) * 512 + size_t(x)] = grey(0.5f + 0.6f * (n / sum - 0.5f));
    }
  return img;
}

// Foam: the edges between bubble cells (the distance to the second-nearest feature point less
// the nearest) on a wrapping 16 x 16 grid of cells, broken up by noise.
Image foam() {
  constexpr int kSize = 256, kCells = 16;
  Image img;
  img.width = img.height = kSize;
  img.pixels.resize(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float cx = float(x) * kCells / kSize, cy = float(y) * kCells / kSize;
      const int ix = int(cx), iy = int(cy);
      float d1 = 9, d2 = 9;
      for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox) {
          const int gx = ix + ox, gy = iy + oy;
          const uint32_t wx = uint32_t((gx + kCells) % kCells), wy = uint32_t((gy + kCells) % kCells);
          const float px = float(gx) + unit(hash(wx, wy, 5)), py = float(gy) + unit(hash(wx, wy, 6));
          const float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
          if (d < d1) {
            d2 = d1;
            d1 = d;
          } else if (d < d2) {
            d2 = d;
          }
        }
      const float edge = 1.0f - std::fmin(1.0f, (d2 - d1) * 2.5f);
      const float n = periodicNoise(float(x) / kSize, float(y) / kSize, 8, 23);
      const float amount = std::fmin(1.0f, std::fmax(0.0f, edge * edge * (0.4f + 1.2f * n)));
      img.pixels[size_t(y) * kSize + size_t(x)] = grey(amount, amount);
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  struct Output { const char* name; Image image; ddswriter::Format format; } outputs[] = {
      {"detail.dds", detail(), ddswriter::Format::DXT1},
      {"foam.dds", foam(), ddswriter::Format::DXT5},
  };
  for (const Output& o : outputs) {
    if (!ddswriter::writeFile(dir + o.name, ddswriter::mipChain(o.image), o.format)) {
      std::fprintf(stderr, "%s: cannot write %s%s: %s\n", argv[0], dir.c_str(), o.name, std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
