// DDS files from the shared writer through the loader into managed textures (llvmpipe in Xvfb):
// every accepted format and mip chain arrives level by level, every damaged file is refused
// before anything is copied, and the texture cache shares one texture per file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/dds_texture.h"
#include "foundation/paths.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_files.h"
#include "tools/dds_writer.h"

// Nothing in this test calls these three functions. They stand outside the anonymous namespace so
// that they have external linkage, and a call to one does nothing.
void renderFrame(float) {}
void onDeviceReset() {}
void drawLoadingScreen() {}

namespace {

using ddswriter::Format;
using ddswriter::Image;

// Pixels are packed as alpha, red, green, blue from the high byte down, and stored row by row.
// Alpha stays within 0x80 to 0xFF, and neighbouring pixels differ, so a shifted row or a swapped
// channel shows up in a byte compare. Pixel (1, 2) of an 8 x 8 image is 0x891F3F03: alpha 0x80 +
// 9, red 255 / 8 = 31, green 510 / 8 = 63, blue 1 ^ 2 = 3.
Image gradient(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.pixels.push_back(uint32_t(0x80 + (x * 7 + y) % 128) << 24 | uint32_t(x * 255 / w) << 16 |
                           uint32_t(y * 255 / h) << 8 | uint32_t((x ^ y) & 255));
  return img;
}

// Stores v little-endian, as DDS header fields are, whatever the host's byte order. The vector is
// not grown, so at + 4 must lie within it.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}
// Inverse of put32, used to change one flag and keep its neighbours. Each byte is widened before
// the shift, because a plain uint8_t would promote to signed int and a high byte shifted by 24
// could reach the sign bit.
uint32_t get32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

// close_d3d empties the texture cache; the tests' own checks come before it.
using DdsTexture = enginetest::DeviceFolder;

// Each case is checked twice: dds_get_info on the bytes in memory, then the loaded texture locked
// level by level and compared with those same bytes.
TEST_F(DdsTexture, EveryFormatAndMipChainArrivesLevelByLevel) {
  struct Case {
    const char* what;
    Format format;
    int w, h, levels;  // levels 0: the full chain
    D3DFORMAT expect;
    // The count follows the longer side, halved down to 1: 64 x 16 gives 7 levels, and 5 x 3 gives
    // 3 (5, 2, 1).
    uint32_t expectLevels;
    const char* fourCC;  // relabel the blocks (DXT3 has DXT5's block size)
  } cases[] = {
      {"DXT1 256 x 256, full chain", Format::DXT1, 256, 256, 0, D3DFMT_DXT1, 9, nullptr},
      {"DXT5 64 x 16, full chain", Format::DXT5, 64, 16, 0, D3DFMT_DXT5, 7, nullptr},
      {"DXT3 16 x 16, three levels", Format::DXT5, 16, 16, 3, D3DFMT_DXT3, 3, "DXT3"},
      {"A8R8G8B8 256 x 64, full chain", Format::A8R8G8B8, 256, 64, 0, D3DFMT_A8R8G8B8, 9, nullptr},
      {"X8R8G8B8 5 x 3, full chain", Format::X8R8G8B8, 5, 3, 0, D3DFMT_X8R8G8B8, 3, nullptr},
      {"DXT1 one level", Format::DXT1, 8, 8, 1, D3DFMT_DXT1, 1, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = ddswriter::encode(ddswriter::mipChain(gradient(c.w, c.h), c.levels), c.format);
    // The FourCC sits at byte 84, after the 4-byte magic and 80 header bytes. It is patched before
    // the write so that the parser and the loader see the same file. Only the label changes; the
    // test compares raw blocks and never decodes them.
    if (c.fourCC) memcpy(&file[84], c.fourCC, 4);
    const std::string name = "t" + std::to_string(n++) + ".dds";
    write(name, file);

    const uint8_t* pixels = nullptr;
    uint32_t first = 0, w = 0, h = 0, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Fatal on failure, since w and h from this call drive all the size checks below.
    ASSERT_TRUE(dds_get_info(file.data(), uint32_t(file.size()), &pixels, &first, &format, &w, &h, &levels));
    EXPECT_EQ(format, c.expect);
    EXPECT_EQ(levels, c.expectLevels);
    // Pixels begin after the magic and the 124-byte header, and the pointer refers into the
    // caller's buffer instead of a copy.
    EXPECT_EQ(pixels, file.data() + 128);

    Texture* t = load_dds_texture(name.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(resize_d3d(0, 0, false, true)) << "a managed texture survives the reset";
    // Fetched after the reset, so the locks below read what the texture holds once the device has
    // been through it.
    IDirect3DTexture9* tex = get_d3d_texture(t);
    EXPECT_EQ(tex->GetLevelCount(), c.expectLevels);
    // Each level holds exactly its bytes of the file, in order and without gaps.
    size_t at = 128;
    const bool blocks = c.expect == D3DFMT_DXT1 || c.expect == D3DFMT_DXT3 || c.expect == D3DFMT_DXT5;
    for (uint32_t k = 0; k < c.expectLevels; ++k) {
      D3DSURFACE_DESC d;
      ASSERT_EQ(tex->GetLevelDesc(k, &d), D3D_OK);
      EXPECT_EQ(d.Format, c.expect);
      // The shorter side stops at 1 while the longer one goes on halving: level 5 of 64 x 16 is 2
      // x 1, although 16 >> 5 is 0.
      EXPECT_EQ(d.Width, std::max(1u, w >> k));
      EXPECT_EQ(d.Height, std::max(1u, h >> k));
      D3DLOCKED_RECT lr;
      ASSERT_EQ(tex->LockRect(k, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      // For block formats a row is a row of 4 x 4 blocks, rounded up, so a 2 x 1 level still takes
      // one whole block. Level 0 of the 256 x 256 DXT1 case has 64 rows of 64 * 8 = 512 bytes.
      const uint32_t rows = blocks ? std::max(1u, (d.Height + 3) / 4) : d.Height;
      const uint32_t rowBytes = blocks ? std::max(1u, (d.Width + 3) / 4) * (c.expect == D3DFMT_DXT1 ? 8 : 16)
                                       : d.Width * 4;
      // The size is worked out here independently, so an error in dds_level_size cannot hide
      // itself.
      EXPECT_EQ(rows * rowBytes, dds_level_size(c.expect, w, h, k));
      // Compared row by row because the locked pitch may be larger than rowBytes, while the file's
      // rows are packed tight.
      for (uint32_t r = 0; r < rows; ++r)
        EXPECT_EQ(memcmp(static_cast<uint8_t*>(lr.pBits) + size_t(r) * lr.Pitch, &file[at + r * rowBytes], rowBytes), 0)
            << "level " << k << " row " << r;
      tex->UnlockRect(k);
      // Moves to the next level's bytes. The 5 x 3 case takes 60 + 8 + 4 bytes, ending at 128 + 72
      // = 200, the file's size.
      at += size_t(rows) * rowBytes;
    }
    EXPECT_EQ(at, file.size()) << "every byte of the file used";
    free_texture(t);
  }
}

TEST_F(DdsTexture, DamagedFilesAreRefusedBeforeAnythingIsCopied) {
  // 16 x 8 A8R8G8B8 and 16 x 16 DXT1, both with their full chains (5 levels).
  const std::vector<uint8_t> rgba = ddswriter::encode(ddswriter::mipChain(gradient(16, 8)), Format::A8R8G8B8);
  // The levels take 128 + 32 + 8 + 8 + 8 = 184 bytes, as 2 x 2 and 1 x 1 still need a block each;
  // the file is 312 bytes. The A8R8G8B8 file holds 512 + 128 + 32 + 8 + 4 = 684 bytes of pixels.
  const std::vector<uint8_t> dxt = ddswriter::encode(ddswriter::mipChain(gradient(16, 16)), Format::DXT1);
  using Edit = void (*)(std::vector<uint8_t>&);
  // Offsets in the edits count from the start of the file, so they are 4 more than the offsets
  // within the header. Most edits break one field and leave the rest valid, so that a single rule
  // decides the result. The huge size needs 2^28 * 2^28 blocks of 8 bytes, 2^59 in all, whose low
  // 32 bits are zero: a size computed in 32 bits would seem to fit.
  struct Case { const char* what; const std::vector<uint8_t>* base; Edit edit; bool accepted; uint32_t levels; } cases[] = {
      {"as written", &rgba, [](std::vector<uint8_t>&) {}, true, 5},
      {"trailing bytes", &dxt, [](std::vector<uint8_t>& f) { f.resize(f.size() + 7); }, true, 5},
      {"mip count 0 is one level", &dxt, [](std::vector<uint8_t>& f) { put32(f, 28, 0); }, true, 1},
      {"no MIPMAP cap: one level", &dxt, [](std::vector<uint8_t>& f) { put32(f, 108, 0x1000); }, true, 1},
      {"fewer levels than the file holds", &rgba, [](std::vector<uint8_t>& f) { put32(f, 28, 2); }, true, 2},
      {"wrong magic", &dxt, [](std::vector<uint8_t>& f) { f[3] = 'X'; }, false, 0},
      {"magic only", &dxt, [](std::vector<uint8_t>& f) { f.resize(4); }, false, 0},
      {"header cut short", &dxt, [](std::vector<uint8_t>& f) { f.resize(127); }, false, 0},
      {"header size 123", &dxt, [](std::vector<uint8_t>& f) { put32(f, 4, 123); }, false, 0},
      {"no WIDTH flag", &dxt, [](std::vector<uint8_t>& f) { put32(f, 8, get32(f, 8) & ~0x4u); }, false, 0},
      {"PITCH and LINEARSIZE", &dxt, [](std::vector<uint8_t>& f) { put32(f, 8, get32(f, 8) | 0x8); }, false, 0},
      {"pixel format size 24", &dxt, [](std::vector<uint8_t>& f) { put32(f, 76, 24); }, false, 0},
      {"caps without TEXTURE", &dxt, [](std::vector<uint8_t>& f) { put32(f, 108, 0x400008); }, false, 0},
      {"cube map", &dxt, [](std::vector<uint8_t>& f) { put32(f, 112, 0xFE00); }, false, 0},
      {"volume", &dxt, [](std::vector<uint8_t>& f) { put32(f, 112, 0x200000); }, false, 0},
      {"FourCC DXT2", &dxt, [](std::vector<uint8_t>& f) { f[87] = '2'; }, false, 0},
      {"24-bit RGB", &rgba, [](std::vector<uint8_t>& f) { put32(f, 88, 24); }, false, 0},
      {"alpha mask 0xFF", &rgba, [](std::vector<uint8_t>& f) { put32(f, 104, 0xFF); }, false, 0},
      {"width 0", &dxt, [](std::vector<uint8_t>& f) { put32(f, 16, 0); }, false, 0},
      {"one byte short", &dxt, [](std::vector<uint8_t>& f) { f.pop_back(); }, false, 0},
      {"last level missing", &rgba, [](std::vector<uint8_t>& f) { f.resize(f.size() - 4); }, false, 0},
      {"pixels only of level 0", &rgba, [](std::vector<uint8_t>& f) { f.resize(128 + 16 * 8 * 4); }, false, 0},
      {"LINEARSIZE one block too big", &dxt, [](std::vector<uint8_t>& f) { put32(f, 20, get32(f, 20) + 8); }, false, 0},
      {"LINEARSIZE 0", &dxt, [](std::vector<uint8_t>& f) { put32(f, 20, 0); }, false, 0},
      {"PITCH of a wider row", &rgba, [](std::vector<uint8_t>& f) { put32(f, 20, 17 * 4); }, false, 0},
      {"PITCH on blocks", &dxt, [](std::vector<uint8_t>& f) { put32(f, 8, (get32(f, 8) & ~0x80000u) | 0x8); }, false, 0},
      // (with room in the file for the extra level, so only the count refuses it)
      {"6 levels for a 16-texel side", &dxt, [](std::vector<uint8_t>& f) { put32(f, 28, 6); f.resize(f.size() + 64); }, false, 0},
      {"huge mip count", &dxt, [](std::vector<uint8_t>& f) { put32(f, 28, 0xFFFFFFFF); }, false, 0},
      {"huge size, few bytes", &dxt, [](std::vector<uint8_t>& f) { put32(f, 12, 0x40000000); put32(f, 16, 0x40000000); put32(f, 28, 1); put32(f, 20, 0); put32(f, 8, get32(f, 8) & ~0x80000u); }, false, 0},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so edits do not add up and the base files stay intact for the
    // checks after the loop.
    std::vector<uint8_t> f = *c.base;
    c.edit(f);
    const uint8_t* pixels = nullptr;
    uint32_t first = 0, w = 0, h = 0, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    EXPECT_EQ(dds_get_info(f.data(), uint32_t(f.size()), &pixels, &first, &format, &w, &h, &levels), c.accepted)
        << c.what;
    // A refused file has no level count to compare; the 0 in its table row is only a filler.
    if (c.accepted) {
      EXPECT_EQ(levels, c.levels) << c.what;
    }
  }
  // The magic check needs four bytes and no more: it accepts the length that dds_get_info refuses
  // as "magic only".
  EXPECT_FALSE(dds_is_dds(dxt.data(), 3));
  EXPECT_TRUE(dds_is_dds(dxt.data(), 4));
  EXPECT_FALSE(dds_is_dds(nullptr, 0));

  // Through the loader: the failure texts, with the resolved path.
  std::vector<uint8_t> shortFile = dxt;
  shortFile.pop_back();
  write("short.dds", shortFile);
  // EXPECT_EXIT runs the load in a child process, so exit code 100 ends only the child. The text
  // is a regular expression matched against what the child writes to stderr.
  EXPECT_EXIT(load_dds_texture("short.dds"), testing::ExitedWithCode(100), "Texture '" + path("short.dds") + "' is not a DDS");
  EXPECT_EXIT(load_dds_texture("missing.dds"), testing::ExitedWithCode(100), "Error loading file '" + path("missing.dds") + "'");
  EXPECT_EXIT(getTexture("missing.dds", true), testing::ExitedWithCode(100), "Error loading file");
}

TEST_F(DdsTexture, CacheSharesOneTexturePerFileIgnoringCase) {
  write("Detail.dds", ddswriter::encode(ddswriter::mipChain(gradient(8, 8)), Format::DXT1));
  write("other.dds", ddswriter::encode({gradient(4, 4)}, Format::X8R8G8B8));
  Texture* a = getTexture("Detail.dds", true);
  Texture* b = getTexture("DETAIL.DDS", true);
  // Leaves the folder and comes back in, so the name differs from the plain one but resolves to
  // the same file.
  Texture* o = getTexture(("../" + dir.filename().string() + "/other.dds").c_str(), true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, o);
  ASSERT_EQ(textureCache.size(), 2);
  // Both spellings of Detail.dds took a reference on the one entry.
  EXPECT_EQ(textureCache[0].refCount, 2);
  EXPECT_STREQ(textureCache[1].path, path("other.dds").c_str()) << "the resolved path is the key";

  releaseTexture(a);
  EXPECT_EQ(textureCache[0].refCount, 1);
  // The first release only lowers the count; the texture must outlive it because b still refers to
  // it.
  EXPECT_NE(get_d3d_texture(a), nullptr);
  releaseTexture(a);
  ASSERT_EQ(textureCache.size(), 1);
  EXPECT_EQ(textureCache[0].texture, o) << "the last entry moved into the hole";
  // The old pointer serves only as a handle here: get_d3d_texture answers null for it. Nothing is
  // loaded in between that could take its place.
  EXPECT_EQ(get_d3d_texture(a), nullptr) << "the texture is freed";
  releaseTexture(a);  // no longer cached: ignored
  releaseTexture(nullptr);
  // The two ignored calls must not take the reference that o still holds.
  EXPECT_EQ(textureCache.size(), 1);

  releaseAllTextures();
  EXPECT_EQ(textureCache.size(), 0);
  EXPECT_EQ(textureCache.data, nullptr) << "the cache's block is freed";
  EXPECT_EQ(get_d3d_texture(o), nullptr);
}

}  // namespace

// The build's own textures: the formats the terrain reads, with their full chains.
TEST(GeneratedTextures, DetailAndFoamAreFullChains) {
  // Full chains down to 1 x 1: 512 halves nine times, giving 10 levels, and 256 gives 9.
  struct Case { const char* name; D3DFORMAT format; uint32_t side, levels; } cases[] = {
      {"detail.dds", D3DFMT_DXT1, 512, 10},
      {"foam.dds", D3DFMT_DXT5, 256, 9},
  };
  for (const Case& c : cases) {
    DynArray<uint8_t> file;
    ASSERT_TRUE(read_whole_file((buildBinDir() / c.name).c_str(), file)) << c.name;
    const uint8_t* pixels = nullptr;
    uint32_t first = 0, w = 0, h = 0, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Needs no device, as the parser works on memory alone. It also refuses a file too short for
    // its declared chain, so success means that all levels are present.
    ASSERT_TRUE(dds_get_info(file.ptr(), uint32_t(file.size()), &pixels, &first, &format, &w, &h, &levels)) << c.name;
    EXPECT_EQ(format, c.format) << c.name;
    EXPECT_EQ(w, c.side);
    EXPECT_EQ(h, c.side);
    EXPECT_EQ(levels, c.levels) << c.name;
  }
}
