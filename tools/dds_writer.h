#pragma once
// Writes DDS textures in the formats the game's loader accepts: DXT1 and DXT5 blocks (through
// stb_dxt) and uncompressed A8R8G8B8 / X8R8G8B8, with a mip chain. For the asset generators
// and for tests that need DDS files.
#include <cstdint>
#include <string>
#include <vector>

namespace ddswriter {

enum class Format { DXT1, DXT5, A8R8G8B8, X8R8G8B8 };

// One image level: 0xAARRGGBB words, row 0 at the top.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Levels of a chain from `base` down to 1 x 1 (levels <= 0) or `levels` levels. Each level
// averages 2 x 2 texels of the one above (a side of 1 stays 1); with `wrap` the filter wraps
// around the edges, so a tileable image stays tileable on every level.
std::vector<Image> mipChain(const Image& base, int levels = 0, bool wrap = true);

// Bytes of one level in the file for a width x height level of the format.
uint32_t levelSize(Format format, int width, int height);

// The whole file: 128-byte header (CAPS, HEIGHT, WIDTH, PIXELFORMAT, LINEARSIZE for blocks or
// PITCH for pixels; MIPMAP and COMPLEX caps when there is more than one level) and every level,
// largest first. The levels must halve from the first as mipChain makes them.
std::vector<uint8_t> encode(const std::vector<Image>& levels, Format format);

// encode and write; false (with errno set) when the file cannot be written.
bool writeFile(const std::string& path, const std::vector<Image>& levels, Format format);

}  // namespace ddswriter
