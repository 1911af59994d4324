/*
 * Keeps compiled shaders on disk so that they can be created again without compiling. Writer and
 * loader both get their path from cache_file_name, which folds the define list into the name, and
 * they must handle the fields in the same order. Loading returns false alike for a file that is
 * absent, damaged or judged stale, and creates device shaders only after the content has passed
 * its checks.
 */
#include "engine/shader_cache.h"

#include <cstdio>
#include <cstring>

#include "cont/DynArray.h"
#include "engine/d3d_device.h"
#include "engine/d3d_shaders.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/stream.h"
#include "platform/hlslc/hlsl_blob.h"

namespace {
bool isAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Compiled code as it came from the cache: a blob of the right stage, whole.
bool validCode(const uint8_t* code, uint32_t size, uint32_t stage) {
  hlslblob::View view;
  return hlslblob::parse(code, size, &view) && view.stage == stage && view.size == size;
}
}  // namespace

bool cache_file_name(const char* defines, char* out, const char* name) {
  out[0] = 0;
  char suffix[260];
  size_t n = 0;
  for (const char* p = defines; p && *p; p += strlen(p) + 1) {
    if (n + 1 + strlen(p) >= sizeof suffix) {
      logMessage("shader '%s': define list too long for a cache file name", name);
      return false;
    }
    suffix[n++] = '@';
    for (const char* c = p; *c; ++c) suffix[n++] = isAsciiAlnum((unsigned char)*c) ? *c : '_';
  }
  suffix[n] = 0;
  char relative[260];
  int len = snprintf(relative, sizeof relative, "cache/%s%s.cache", name, suffix);
  // snprintf returns the untruncated length, so a name that was cut is refused here and cannot
  // stand for two shaders.
  if (len < 0 || len >= int(sizeof relative)) {
    logMessage("shader '%s': cache file name too long", name);
    return false;
  }
  resolvePath(out, relative);
  return out[0] != 0;
}

void write_shader_cache(Shader* s, const void* vcode, int vsize, const void* pcode, int psize) {
  char path[260];
  if (!cache_file_name(s->defines, path, s->name)) return;
  try {
    FileOutputStream out(path, "wb");
    if (!out.isOpen()) throw OutputStream::Exception("can't open file");
    // The 1 counts the closing zero byte: names of 3 and 4 characters give 1 + 4 + 5 = 10.
    uint32_t names = 1;
    for (int i = 0; i < s->deps.size(); i++) names += uint32_t(strlen(s->deps[i].name)) + 1;
    writeValue(out, SHADER_CACHE_MAGIC);
    writeValue(out, names);
    writeValue(out, uint32_t(vsize));
    writeValue(out, uint32_t(psize));
    for (int i = 0; i < s->deps.size(); i++)
      out.write(s->deps[i].name.buf, int(strlen(s->deps[i].name)) + 1);
    writeValue(out, uint8_t(0));
    out.write(vcode, vsize);
    out.write(pcode, psize);
    // Closed explicitly inside the try, so that an error on closing also deletes the file.
    if (!out.close()) throw OutputStream::Exception("error writing file");
  } catch (const OutputStream::Exception&) {
    remove(path);
  }
}

bool load_shader_cache(Shader* s) {
  ASSERT(s);
  char path[260];
  // The names read below are added to this list; a false return can leave it partly or wholly
  // filled.
  s->deps.clear();
  if (!cache_file_name(s->defines, path, s->name)) return false;
  try {
    FileInputStream in(path, "rb");
    if (!in.isOpen()) throw InputStream::Exception("can't open file");
    if (readValue<uint32_t>(in) != SHADER_CACHE_MAGIC) return false;
    uint32_t n = readValue<uint32_t>(in);
    uint32_t v = readValue<uint32_t>(in);
    uint32_t p = readValue<uint32_t>(in);
    // Sizes from the file are checked against its length before anything is allocated.
    int left = bytesLeft(in);
    // The 64-bit sum cannot wrap, and fitting within left keeps the casts to int below in range.
    if (left < 0 || uint64_t(n) + v + p > uint64_t(left)) return false;

    DynArray<uint8_t> block;
    block.resize(int(n));
    readArrayData(in, block);
    const char* names = reinterpret_cast<const char*>(block.ptr());
    uint32_t pos = 0;
    while (pos < n && names[pos]) {
      size_t len = strnlen(names + pos, n - pos);
      if (pos + len >= n) return false;  // the block ends inside a name
      // No name the compiler opened is that long: the file is damaged, and is rebuilt.
      if (len >= sizeof(ShaderDep::name)) return false;
      s->add_dependency(names + pos);
      pos += uint32_t(len) + 1;
    }

    DynArray<uint8_t> code;
    code.resize(int(v + p));
    readArrayData(in, code);
    in.close();
    // Direct3D takes the code without a length, so both blobs must prove whole before they are
    // handed over.
    if (!validCode(code.ptr(), v, hlslblob::kVertex) ||
        !validCode(code.ptr() + v, p, hlslblob::kPixel)) {
      return false;
    }

    // Age counts only while there is a compiler to rebuild the file. Equal times pass as fresh.
    if (shader_compiler) {
      int64_t t = getFileTime(path);
      for (int i = 0; i < s->deps.size(); i++) {
        if (s->deps[i].mtime > t) return false;
      }
    }
    if (FAILED(d3d->CreateVertexShader(reinterpret_cast<const DWORD*>(code.ptr()), &s->vs))) {
      s->vs = nullptr;
      return false;
    }
    if (FAILED(d3d->CreatePixelShader(reinterpret_cast<const DWORD*>(code.ptr() + v), &s->ps))) {
      s->ps = nullptr;
      // The slot holds both shaders or neither, so the vertex shader goes when its partner fails.
      s->vs->Release();
      s->vs = nullptr;
      return false;
    }
    logMessage("loaded shader '%s' from cache", s->name.buf);
    return true;
  } catch (const InputStream::Exception&) {
    return false;
  }
}
