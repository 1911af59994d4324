/*
 * Turns 0xAARRGGBB images into the bytes of a DDS file. A caller starts from one base image, lets
 * mipChain derive the smaller levels and hands the list to encode or writeFile. encode reserves
 * the header, fills its fields at fixed offsets, then appends the levels in order, as compressed 4
 * x 4 blocks or as raw pixels. levelSize rounds to blocks the same way as the block writer, so the
 * size in the header matches the top level's data.
 */
#include "tools/dds_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/file_write.h"

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace ddswriter {

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPitch = 0x8, kPixelFormat = 0x1000,
                   kMipMapCount = 0x20000, kLinearSize = 0x80000;
constexpr uint32_t kAlphaPixels = 0x1, kFourCC = 0x4, kRgb = 0x40;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

bool compressed(Format f) { return f == Format::DXT1 || f == Format::DXT5; }

// Stores v low byte first on any machine. It overwrites and never grows out, so at + 3 must
// already lie inside it.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
  out[at + 2] = uint8_t(v >> 16);
  out[at + 3] = uint8_t(v >> 24);
}

// The first character lands in the low byte, so put32 writes the text in reading order: "DXT1"
// becomes 0x31545844, then the bytes D, X, T, 1.
uint32_t fourCC(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// One level's blocks; texels beyond a side smaller than 4 repeat the last row or column.
void appendBlocks(std::vector<uint8_t>& out, const Image& img, Format format) {
  const int alpha = format == Format::DXT5 ? 1 : 0;
  const int bw = (img.width + 3) / 4, bh = (img.height + 3) / 4;
  unsigned char rgba[64];
  unsigned char block[16];
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          // A level 2 texels wide reads columns 0, 1, 1, 1 here.
          const int sx = std::min(bx * 4 + x, img.width - 1), sy = std::min(by * 4 + y, img.height - 1);
          const uint32_t c = img.at(sx, sy);
          unsigned char* p = rgba + (y * 4 + x) * 4;
          // stb_dxt takes bytes in R, G, B, A order, while the image word holds red in bits 16 to
          // 23.
          p[0] = uint8_t(c >> 16);
          p[1] = uint8_t(c >> 8);
          p[2] = uint8_t(c);
          p[3] = alpha ? uint8_t(c >> 24) : 255;
        }
      stb_compress_dxt_block(block, rgba, alpha, STB_DXT_HIGHQUAL);
      // With alpha 0 stb_dxt fills just the first 8 bytes of block, so the rest must not be
      // appended.
      out.insert(out.end(), block, block + (alpha ? 16 : 8));
    }
}

uint32_t average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    uint32_t sum = ((a >> s) & 255) + ((b >> s) & 255) + ((c >> s) & 255) + ((d >> s) & 255);
    // Adding 2 rounds to nearest: 1, 2, 2, 1 sum to 6 and give 2. The largest sum, 1020, gives
    // 255, so no channel spills into the next.
    r |= ((sum + 2) / 4) << s;
  }
  return r;
}

}  // namespace

uint32_t levelSize(Format format, int width, int height) {
  if (compressed(format)) {
    // Partial blocks count whole: 5 x 3 texels make 2 x 1 blocks, 16 bytes in DXT1 and 32 in DXT5.
    const uint32_t bw = std::max(1, (width + 3) / 4), bh = std::max(1, (height + 3) / 4);
    return bw * bh * (format == Format::DXT1 ? 8u : 16u);
  }
  return uint32_t(width) * uint32_t(height) * 4u;
}

std::vector<Image> mipChain(const Image& base, int levels, bool wrap) {
  std::vector<Image> chain{base};
  while ((levels <= 0 || int(chain.size()) < levels) && (chain.back().width > 1 || chain.back().height > 1)) {
    // This reference points into chain, so push_back must stay after the last read through it:
    // growing the vector can move the images.
    const Image& up = chain.back();
    Image next;
    next.width = std::max(1, up.width / 2);
    next.height = std::max(1, up.height / 2);
    next.pixels.resize(size_t(next.width) * size_t(next.height));
    auto texel = [&](int x, int y) {
      if (wrap) return up.at(x % up.width, y % up.height);
      return up.at(std::min(x, up.width - 1), std::min(y, up.height - 1));
    };
    for (int y = 0; y < next.height; ++y)
      for (int x = 0; x < next.width; ++x) {
        // On a side of 1 both samples hit texel 0, so the average is that of the two texels along
        // the other side.
        const int x0 = up.width > 1 ? 2 * x : 0, y0 = up.height > 1 ? 2 * y : 0;
        const int x1 = up.width > 1 ? x0 + 1 : 0, y1 = up.height > 1 ? y0 + 1 : 0;
        next.pixels[size_t(y) * size_t(next.width) + size_t(x)] =
            average(texel(x0, y0), texel(x1, y0), texel(x0, y1), texel(x1, y1));
      }
    chain.push_back(std::move(next));
  }
  return chain;
}

std::vector<uint8_t> encode(const std::vector<Image>& levels, Format format) {
  // 4 bytes of magic plus the 124-byte header; fields not set below stay zero.
  std::vector<uint8_t> out(128, 0);
  if (levels.empty()) return {};
  const Image& top = levels.front();
  const bool blocks = compressed(format);
  uint32_t flags = kCaps | kHeight | kWidth | kPixelFormat | (blocks ? kLinearSize : kPitch);
  uint32_t caps = kCapsTexture;
  if (levels.size() > 1) {
    flags |= kMipMapCount;
    caps |= kCapsComplex | kCapsMipMap;
  }
  put32(out, 0, kMagic);
  put32(out, 4, 124);
  put32(out, 8, flags);
  put32(out, 12, uint32_t(top.height));
  put32(out, 16, uint32_t(top.width));
  put32(out, 20, blocks ? levelSize(format, top.width, top.height) : uint32_t(top.width) * 4u);
  put32(out, 28, uint32_t(levels.size()));
  put32(out, 76, 32);
  switch (format) {
    case Format::DXT1: put32(out, 80, kFourCC); put32(out, 84, fourCC("DXT1")); break;
    case Format::DXT5: put32(out, 80, kFourCC); put32(out, 84, fourCC("DXT5")); break;
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
      put32(out, 80, kRgb | (format == Format::A8R8G8B8 ? kAlphaPixels : 0));
      put32(out, 88, 32);
      put32(out, 92, 0xFF0000);
      put32(out, 96, 0xFF00);
      put32(out, 100, 0xFF);
      put32(out, 104, format == Format::A8R8G8B8 ? 0xFF000000u : 0);
      break;
  }
  put32(out, 108, caps);
  // No sizes or offsets are stored between levels, so a reader finds each one by adding up the
  // sizes of those before it.
  for (const Image& level : levels) {
    if (blocks) {
      appendBlocks(out, level, format);
    } else {
      for (uint32_t c : level.pixels) {
        if (format == Format::X8R8G8B8) c |= 0xFF000000u;
        const uint8_t b[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
        out.insert(out.end(), b, b + 4);
      }
    }
  }
  return out;
}

bool writeFile(const std::string& path, const std::vector<Image>& levels, Format format) {
  return assetfile::writeBytes(path, encode(levels, format));
}

}  // namespace ddswriter
