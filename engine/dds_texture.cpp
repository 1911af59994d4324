/*
 * Loads DDS files into managed textures and shares them through a reference-counted cache keyed by
 * resolved path. On a miss, getTexture has the whole file read into memory, its header checked by
 * dds_get_info, and its mip levels then copied one after another into a new texture. A successful
 * getTexture must be matched by one releaseTexture, and the last of these frees the texture.
 * Unreadable or unsupported files end in fatalError.
 */
#include "engine/dds_texture.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/log.h"
#include "foundation/paths.h"

// A path has one entry, whose count stays at 1 or more while it is in the list. Lookups scan it
// from the start.
DynArray<TextureEntry> textureCache;

bool read_whole_file(const char* path, DynArray<uint8_t>& buffer) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  bool ok = false;
  if (fseek(f, 0, SEEK_END) == 0) {
    const long size = ftell(f);
    // The upper limit is there because the buffer is sized with an int. An empty file passes: 0
    // bytes are asked for and 0 read, so the result is true with an empty buffer.
    if (size >= 0 && size <= INT_MAX && fseek(f, 0, SEEK_SET) == 0) {
      buffer.resize(int(size));
      ok = fread(buffer.ptr(), 1, size_t(size), f) == size_t(size);
    }
  }
  fclose(f);
  return ok;
}

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderBytes = 128;   // magic and the 124-byte header
constexpr uint32_t kFlagsRequired = 0x1007;  // CAPS, HEIGHT, WIDTH, PIXELFORMAT
constexpr uint32_t kFlagPitch = 0x8, kFlagLinearSize = 0x80000;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfFourCC = 0x4, kPfRgb = 0x40;
constexpr uint32_t kCapsTexture = 0x1000, kCapsMipMap = 0x400000;

// Puts the first character in the lowest byte, as dds_read_u32 does with file bytes, so the two
// compare directly: "DXT1" becomes 0x31545844.
constexpr uint32_t fourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Little-endian; with fewer than 4 bytes left it yields 0 and consumes the rest.
uint32_t dds_read_u32(const uint8_t*& p, const uint8_t* end) {
  if (end - p < 4) {
    p = end;
    return 0;
  }
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  p += 4;
  return v;
}

struct DdsHeader {
  uint32_t size, flags, height, width, pitchOrLinearSize, depth, mipMapCount;
  uint32_t pfSize, pfFlags, fourCC, rgbBitCount, rMask, gMask, bMask, aMask;
  uint32_t caps, caps2;
};

// The header fields in file order; the magic must already be checked.
DdsHeader dds_parse_header(const uint8_t* p, const uint8_t* end) {
  // Each read moves p on by four bytes, so these lines must keep the file's order. They take 28
  // values, or 112 bytes, and leave the last 12 bytes of the header unread.
  DdsHeader h;
  h.size = dds_read_u32(p, end);
  h.flags = dds_read_u32(p, end);
  h.height = dds_read_u32(p, end);
  h.width = dds_read_u32(p, end);
  h.pitchOrLinearSize = dds_read_u32(p, end);
  h.depth = dds_read_u32(p, end);
  h.mipMapCount = dds_read_u32(p, end);
  for (int i = 0; i < 11; ++i) dds_read_u32(p, end);  // reserved
  h.pfSize = dds_read_u32(p, end);
  h.pfFlags = dds_read_u32(p, end);
  h.fourCC = dds_read_u32(p, end);
  h.rgbBitCount = dds_read_u32(p, end);
  h.rMask = dds_read_u32(p, end);
  h.gMask = dds_read_u32(p, end);
  h.bMask = dds_read_u32(p, end);
  h.aMask = dds_read_u32(p, end);
  h.caps = dds_read_u32(p, end);
  h.caps2 = dds_read_u32(p, end);
  return h;
}

// Pixels are copied without conversion, so only layouts that match a Direct3D format exactly are
// accepted. D3DFMT_UNKNOWN makes dds_get_info reject the file.
D3DFORMAT formatOf(const DdsHeader& h) {
  if (h.pfFlags & kPfFourCC) {
    if (h.fourCC == fourCC("DXT1")) return D3DFMT_DXT1;
    if (h.fourCC == fourCC("DXT3")) return D3DFMT_DXT3;
    if (h.fourCC == fourCC("DXT5")) return D3DFMT_DXT5;
    return D3DFMT_UNKNOWN;
  }
  if (!(h.pfFlags & kPfRgb) || h.rgbBitCount != 32 || h.rMask != 0xFF0000 || h.gMask != 0xFF00 || h.bMask != 0xFF)
    return D3DFMT_UNKNOWN;
  // Without the alpha flag the alpha mask is ignored and the fourth byte counts as unused.
  if (h.pfFlags & kPfAlphaPixels) return h.aMask == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
  return D3DFMT_X8R8G8B8;
}

bool isCompressed(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

uint64_t levelBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t level) {
  // Sides halve per level and stop at 1. Shifting a 32-bit value by 32 or more is undefined, hence
  // the test. The result is 64-bit because 65536 x 65536 pixels of 4 bytes already exceed 32 bits.
  const uint64_t w = level < 32 ? std::max<uint64_t>(1, width >> level) : 1;
  const uint64_t h = level < 32 ? std::max<uint64_t>(1, height >> level) : 1;
  if (isCompressed(format)) {
    // Compressed data comes in 4 x 4 blocks, with partial ones rounded up: 5 x 5 pixels take 2 x 2
    // blocks, which is 32 bytes in DXT1 and 64 in DXT3 or DXT5.
    const uint64_t blocks = std::max<uint64_t>(1, (w + 3) / 4) * std::max<uint64_t>(1, (h + 3) / 4);
    return blocks * (format == D3DFMT_DXT1 ? 8 : 16);
  }
  return w * 4 * h;
}

// Levels a chain down to 1 x 1 has: log2 of the largest side, plus one.
uint32_t fullChainLevels(uint32_t width, uint32_t height) {
  // 256 x 100 has 9 levels. Halving rounds down, so a side of 5 goes 5, 2, 1 and gives 3.
  uint32_t side = std::max(width, height), n = 1;
  while (side > 1) {
    side >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

uint32_t dds_level_size(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t level) {
  return uint32_t(levelBytes(format, width, height, level));
}

bool dds_is_dds(const uint8_t* data, uint32_t length) {
  const uint8_t* p = data;
  // The order of the tests matters: the pointer and length are checked before four bytes are read.
  return data && length >= 4 && dds_read_u32(p, data + 4) == kMagic;
}

// The outputs are written only on success. pixel_data points into data, so the caller must keep
// that buffer while it copies.
bool dds_get_info(const uint8_t* data, uint32_t length, const uint8_t** pixel_data, uint32_t* first_level_size,
                  D3DFORMAT* format, uint32_t* width, uint32_t* height, uint32_t* levels) {
  // dds_is_dds has ensured at least 4 bytes, so the unsigned subtraction cannot wrap. Passing both
  // tests means at least 128 bytes, which the later subtraction of kHeaderBytes relies on.
  if (!dds_is_dds(data, length) || length - 4 < 124) return false;
  const DdsHeader h = dds_parse_header(data + 4, data + length);
  if (h.size != 124 || (h.flags & kFlagsRequired) != kFlagsRequired) return false;
  // Both flags describe the same header field, so a file that sets both is contradictory.
  if ((h.flags & kFlagPitch) && (h.flags & kFlagLinearSize)) return false;
  // A nonzero caps2 marks cube maps and volume textures, which the single 2D chain built here
  // cannot hold.
  if (h.pfSize != 32 || !(h.caps & kCapsTexture) || h.caps2 != 0) return false;
  if (h.width == 0 || h.height == 0) return false;
  const D3DFORMAT f = formatOf(h);
  if (f == D3DFMT_UNKNOWN) return false;

  // A count of 0 with the MIPMAP cap still means the one level every file has.
  uint32_t n = (h.caps & kCapsMipMap) ? std::max<uint32_t>(1, h.mipMapCount) : 1;
  if (n > fullChainLevels(h.width, h.height)) return false;

  // A stored size is only a restatement of the first level: one that disagrees would copy more
  // (or less) than the locked level holds.
  const uint64_t first = levelBytes(f, h.width, h.height, 0);
  // For 64 x 32 pixels of 32 bits, a pitch of 256 times 32 rows gives 8192, equal to 64 * 4 * 32.
  if ((h.flags & kFlagPitch) && uint64_t(h.pitchOrLinearSize) * h.height != first) return false;
  if ((h.flags & kFlagLinearSize) && h.pitchOrLinearSize != first) return false;

  // Every level must be in the file before anything is copied.
  uint64_t total = 0;
  for (uint32_t k = 0; k < n; ++k) total += levelBytes(f, h.width, h.height, k);
  if (total > uint64_t(length) - kHeaderBytes) return false;

  *pixel_data = data + kHeaderBytes;
  *first_level_size = uint32_t(first);
  *format = f;
  *width = h.width;
  *height = h.height;
  *levels = n;
  return true;
}

Texture* load_dds_texture(const char* name) {
  char path[260];
  resolvePath(path, name);
  DynArray<uint8_t> file;
  if (!read_whole_file(path, file)) fatalError("Error loading file '%s'", path);

  const uint8_t* pixels = nullptr;
  uint32_t firstSize = 0, width = 0, height = 0, levels = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (!dds_get_info(file.ptr(), uint32_t(file.size()), &pixels, &firstSize, &format, &width, &height, &levels))
    fatalError("Texture '%s' is not a DDS", path);

  // levels is at least 1 here. That matters because 0 would ask Direct3D for a full chain instead
  // of the levels in the file.
  Texture* t = new_texture(int(width), int(height), levels, 0, format, D3DPOOL_MANAGED);
  if (!t) fatalError("Error creating texture from '%s'", path);
  IDirect3DTexture9* tex = get_d3d_texture(t);
  const bool blocks = isCompressed(format);
  for (uint32_t k = 0; k < levels; ++k) {
    D3DLOCKED_RECT lr;
    const HRESULT hr = tex->LockRect(k, &lr, nullptr, 0);
    if (FAILED(hr)) fatalError("error loading texture '%s' (code 0x%08X)", path, (unsigned)hr);
    const uint32_t size = k == 0 ? firstSize : dds_level_size(format, width, height, k);
    if (blocks) {
      memcpy(lr.pBits, pixels, size);
    } else {
      const uint32_t w = std::max<uint32_t>(1, width >> k), h = std::max<uint32_t>(1, height >> k);
      // Rows are packed in the file, but lr.Pitch may be larger than w * 4, so each row is placed
      // separately.
      for (uint32_t y = 0; y < h; ++y)
        memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), pixels + size_t(y) * w * 4, w * 4);
    }
    // Levels follow one another from the largest down without gaps, so they must be copied in this
    // order.
    pixels += size;
    tex->UnlockRect(k);
  }
  logMessage("loaded DDS texture '%s'", path);
  return t;
}

// Leaves an empty entry in the list; removing it is up to the caller.
void TextureEntry::clear() {
  free_texture(texture);
  texture = nullptr;
  refCount = 0;
  path = "";
}

Texture* getTexture(const char* name, bool fatal) {
  char path[260];
  // Resolving first lets different spellings of one path share an entry. The comparison ignores
  // case, as Windows file names do.
  resolvePath(path, name);
  for (int i = 0; i < textureCache.size(); ++i) {
    TextureEntry& e = textureCache[i];
    if (strcasecmp(e.path, path) == 0) {
      ++e.refCount;
      return e.texture;
    }
  }
  Texture* t = load_dds_texture(path);
  if (!t) {
    if (fatal) fatalError("Can't load texture from '%s'", path);
    return nullptr;
  }
  // Added only after the load, so a failure leaves no entry without a texture.
  TextureEntry& e = textureCache.push();
  e.texture = t;
  e.refCount = 1;
  e.path = path;
  return t;
}

// A handle that is not in the cache, such as one straight from new_texture, is left alone and not
// freed.
void releaseTexture(Texture* handle) {
  if (!handle) return;
  for (int i = 0; i < textureCache.size(); ++i) {
    TextureEntry& e = textureCache[i];
    if (e.texture != handle) continue;
    if (--e.refCount <= 0) {
      e.clear();
      // The function returns right after this, so a changed order of entries cannot disturb the
      // scan.
      textureCache.removeFast(i);
    }
    return;
  }
}

// Frees the textures whatever their counts, so handles still held elsewhere become invalid.
void releaseAllTextures() {
  for (int i = 0; i < textureCache.size(); ++i) textureCache[i].clear();
  // Empty and give the block back.
  std::destroy_at(&textureCache);
  // The global's destructor still runs at program exit, so a live object must stand here again.
  std::construct_at(&textureCache);
}
