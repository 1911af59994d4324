/*
 * Loads mesh files into vertex and index buffers and shares the results by path. getMesh searches
 * meshCache and on a miss calls loadMeshFile, which opens the file and hands it to readMesh; that
 * reads the whole payload into memory and has parsePayload walk through it with a bounds-checked
 * cursor. Read failures travel as exceptions up to loadMeshFile, which turns them into a report.
 * The reference count lives in the mesh itself, and releaseMesh deletes the mesh when it reaches
 * zero.
 */
#include "engine/mesh.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <memory>

#include "foundation/log.h"
#include "foundation/paths.h"

DynArray<Mesh*> meshCache;

Mesh::~Mesh() {
  free_vb(vb);
  free_ib(ib);
}

namespace {

// Reads the payload; any read past its end is a damaged file, reported with the file offset.
class PayloadCursor {
 public:
  PayloadCursor(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  const uint8_t* take(uint64_t n) {
    // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + n could in 32 bits.
    // The 64-bit n keeps large products from the file intact until this test.
    if (n > size_ - at_) throw InputStream::Exception("damaged mesh file: data beyond the payload", offset());
    const uint8_t* p = data_ + at_;
    at_ += uint32_t(n);
    return p;
  }
  uint8_t u8() { return *take(1); }
  uint32_t u32() {
    const uint8_t* p = take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // u8 n, n characters, a zero byte; the characters stay in the payload.
  const char* name(uint8_t* length) {
    *length = u8();
    const char* s = reinterpret_cast<const char*>(take(uint32_t(*length) + 1));
    if (s[*length] != 0) throw InputStream::Exception("damaged mesh file: name without its zero byte", offset());
    return s;
  }
  int32_t offset() const { return int32_t(8 + at_); }  // in the file

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t at_ = 0;
};

template <class T>
void copyInto(DynArray<T>& array, const uint8_t* src, int count) {
  array.resize(count);
  if (count > 0) memcpy(static_cast<void*>(array.ptr()), src, size_t(count) * sizeof(T));
}

void parsePayload(Mesh* m, PayloadCursor& in) {
  uint8_t n = 0;
  const char* s = in.name(&n);
  m->shaderName.assign(s, n + 1);
  s = in.name(&n);
  m->shaderNameHigh.assign(s, n + 1);

  const int textures = in.u8();
  for (int i = 0; i < textures; ++i) {
    s = in.name(&n);
    m->textureNames.push().set(s, n);  // 64 characters or more: the assertion "l<BS"
  }
  const int spheres = in.u8();
  // take runs before copyInto is entered, so a count beyond the payload throws before the array is
  // resized.
  copyInto(m->shadowSpheres, in.take(uint64_t(spheres) * 16), spheres);
  const int elements = in.u8();
  copyInto(m->vsd, in.take(uint64_t(elements) * sizeof(VertexElem)), elements);

  m->vertexSize = in.u32();
  m->vertexCount = in.u32();
  m->triangleCount = in.u32();
  // Multiplied in 64 bits: 65536 vertices of 65536 bytes would wrap to 0 in 32 bits and pass the
  // length check.
  const uint64_t vertexBytes = uint64_t(m->vertexSize) * m->vertexCount;
  const uint64_t indexCount = 3 * uint64_t(m->triangleCount);
  const uint8_t* vertices = in.take(vertexBytes);
  // Noted before the indices are consumed, so that a bad index reports its own place in the file:
  // index 5 lies 10 bytes further on.
  const int indexOffset = in.offset();
  const uint8_t* indices = in.take(indexCount * 2);
  for (uint64_t i = 0; i < indexCount; ++i) {
    const uint32_t index = uint32_t(indices[2 * i]) | uint32_t(indices[2 * i + 1]) << 8;
    if (index >= m->vertexCount)
      throw InputStream::Exception("damaged mesh file: an index beyond the vertex count", indexOffset + int(2 * i));
  }

  // The payload is at most INT_MAX bytes, so both sizes fit the buffer tables' int.
  m->vb = new_vb(int(vertexBytes), VB_STATIC);
  if (!m->vb) throw InputStream::Exception("Can't create vertex buffer", -1);
  void* p = lock_vb(m->vb, 0, 0);
  if (!p) throw InputStream::Exception("Can't lock vertex buffer", -1);
  memcpy(p, vertices, size_t(vertexBytes));
  unlock_vb(m->vb);

  m->ib = new_ib(int(indexCount), VB_STATIC);
  if (!m->ib) throw InputStream::Exception("Can't create index buffer", -1);
  p = lock_ib(m->ib, 0, 0);
  if (!p) throw InputStream::Exception("Can't lock index buffer", -1);
  memcpy(p, indices, size_t(indexCount) * 2);
  unlock_ib(m->ib);
}

}  // namespace

Mesh* readMesh(InputStream& stream) {
  if (readValue<uint32_t>(stream) != MESH_FILE_VERSION) throw InputStream::Exception("Invalid mesh file version", -1);
  const uint32_t size = readValue<uint32_t>(stream);
  // A size beyond the file is a damaged file, not a request for that much memory.
  if (size > uint32_t(INT_MAX)) throw InputStream::Exception("damaged mesh file: payload size beyond the file", stream.tell());
  // Checked before the allocation, so a damaged size field fails here instead of reserving up to 2
  // GB.
  requireBytes(stream, size);
  DynArray<uint8_t> payload;
  payload.resize(int(size));
  readArrayData(stream, payload);

  Mesh* m = new Mesh;
  if (!m) throw InputStream::Exception("out of memory for the mesh", -1);
  try {
    PayloadCursor in(payload.ptr(), size);
    parsePayload(m, in);
  } catch (...) {
    // The destructor frees whichever buffers were already created, so parsePayload can throw at
    // any step without cleaning up.
    delete m;
    throw;
  }
  return m;
}

Mesh* loadMeshFile(const char* path, bool fatal) {
  try {
    FileInputStream file(path, "rb");
    if (!file.isOpen()) throw InputStream::Exception("Can't open file", -1);
    Mesh* m = readMesh(file);
    // readMesh leaves the name empty. The terminating zero is stored too, because getMesh compares
    // this array as a C string.
    m->fileName.assign(path, int(strlen(path)) + 1);
    file.close();
    return m;
  } catch (const InputStream::Exception& e) {
    if (fatal) fatalError("Error reading mesh file '%s':\n%s (offset %d)", path, e.message, (int)e.position);
    logMessage("Error reading mesh file '%s':\n%s (offset %d)", path, e.message, (int)e.position);
    return nullptr;
  }
}

Mesh* getMesh(const char* name, bool fatal) {
  char path[260];
  resolvePath(path, name);
  for (int i = 0; i < meshCache.size(); ++i) {
    Mesh* cached = meshCache[i];
    // The comparison ignores case, so two spellings of one path share a mesh. A hit adds a
    // reference, while a newly loaded mesh already starts with a count of 1.
    if (strcasecmp(cached->fileName.ptr(), path) == 0) {
      ++cached->refCount;
      return cached;
    }
  }
  Mesh* m = loadMeshFile(path, fatal);
  ASSERT(m);
  meshCache.push(m);
  return m;
}

void releaseMesh(Mesh* mesh) {
  // The mesh leaves the cache before it is deleted, so no later lookup finds a dead pointer. A
  // mesh taken directly from loadMeshFile is in no cache slot and is simply deleted.
  if (!mesh || --mesh->refCount > 0) return;
  for (int i = 0; i < meshCache.size(); ++i)
    if (meshCache[i] == mesh) {
      meshCache.remove(i);
      break;
    }
  delete mesh;
}

void releaseAllMeshes() {
  for (int i = 0; i < meshCache.size(); ++i) delete meshCache[i];
  // Destroying the array gives its storage back now, and constructing it again leaves a valid
  // empty cache for later loads and for its destructor at exit.
  std::destroy_at(&meshCache);
  std::construct_at(&meshCache);
}
