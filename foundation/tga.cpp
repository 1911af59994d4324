#include "foundation/tga.h"

#include <cstring>

#include "foundation/paths.h"

namespace {

constexpr int headerSize = 18;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

void readTGA(InputStream& s, int* width, int* height, DynArray<uint32_t>& pixels) {
  uint8_t h[headerSize];
  s.read(h, headerSize);
  if (h[2] != 2 || h[16] != 32) throw InputStream::Exception("unsupported TGA format", s.tell());
  int w = get16(h + 12), ht = get16(h + 14);
  if (w == 0 || ht == 0) throw InputStream::Exception("zero-sized TGA image", s.tell());
  // Up to 65535 x 65535 pixels: the byte count must fit the streams' 32-bit sizes.
  int64_t bytes = int64_t(w) * ht * 4;
  if (bytes > INT32_MAX) throw InputStream::Exception("TGA image too large", s.tell());
  *width = w;
  *height = ht;
  // A truncated file fails here, before the pixel array is allocated for it.
  requireBytes(s, bytes);
  pixels.resize(w * ht);
  s.read(pixels.ptr(), int(bytes));
}

bool loadTGA(const char* name, int* width, int* height, DynArray<uint32_t>& pixels) {
  char path[260];
  resolvePath(path, name);
  FileInputStream s;
  if (!s.open(path, "rb")) return false;
  try {
    readTGA(s, width, height, pixels);
  } catch (const InputStream::Exception&) {
    return false;  // the stream's destructor closes the file
  }
  s.close();
  return true;
}

void writeTGA(OutputStream& s, const void* pixels, int width, int height, int stride) {
  // The header holds 16-bit sizes: a larger image would be written as a different one.
  if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
    throw OutputStream::Exception("TGA image too large", -1);
  uint8_t h[headerSize] = {};
  h[2] = 2;
  put16(h + 12, width);
  put16(h + 14, height);
  h[16] = 32;
  h[17] = 8;
  s.write(h, headerSize);
  const char* base = static_cast<const char*>(pixels);
  for (int r = height - 1; r >= 0; r--) s.write(base + intptr_t(r) * stride, width * 4);
}

bool saveTGA(const char* name, const void* pixels, int width, int height, int stride) {
  char path[260];
  resolvePath(path, name);
  FileOutputStream s;
  if (!s.open(path, "wb")) return false;
  try {
    writeTGA(s, pixels, width, height, stride);
  } catch (const OutputStream::Exception&) {
    return false;
  }
  return s.close();
}
