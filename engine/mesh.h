#pragma once
// Mesh files (.r3d) and the mesh cache. A mesh file carries a ready vertex buffer in its own
// layout, a 16-bit triangle list, the layout as VertexElem records, the shader of each quality,
// its texture names and the spheres that approximate it for the object shadows. Meshes are
// uploaded once into managed buffers and shared through the cache by resolved file name.
//
// File: u32 version (MESH_FILE_VERSION), u32 payload size S, then S bytes, little-endian:
//   u8 n, n chars, 0        shader name (low quality)
//   u8 n, n chars, 0        shader name (high quality)
//   u8 T, T x (u8 n < 64, n chars, 0)   texture names
//   u8 M, M x {f32 x, y, z, r}          shadow spheres
//   u8 K, K x VertexElem (stream 0, no end record)
//   u32 vertex size, u32 vertex count, u32 triangle count
//   vertex data (size x count bytes), 3 x triangle count u16 indices (a triangle list)
#include <cstdint>

#include "cont/DynArray.h"
#include "engine/d3d_render.h"
#include "engine/d3d_vbuf.h"
#include "foundation/heap.h"
#include "foundation/stream.h"
#include "foundation/vecmath.h"
#include "misc/FixedString.h"

constexpr uint32_t MESH_FILE_VERSION = 0x12040900;

struct Mesh {
  ALIGNED_HEAP_CLASS_ALLOC

  VertexBuf* vb = nullptr;  // static, vertexSize x vertexCount bytes
  IndexBuf* ib = nullptr;   // static, 3 x triangleCount indices
  uint32_t vertexSize = 0, vertexCount = 0, triangleCount = 0;
  DynArray<VertexElem> vsd;           // the stream-0 part of the declaration
  DynArray<char> shaderName;          // low quality, with its zero
  DynArray<char> shaderNameHigh;      // high quality, with its zero
  DynArray<FixedString<64>> textureNames;
  DynArray<char> fileName;            // resolved path with its zero: the cache key
  DynArray<Vec4> shadowSpheres;       // centre x, y, z in model space, radius in w
  int refCount = 1;

  Mesh() = default;
  ~Mesh();  // frees both buffers (the arrays free themselves)
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
};

extern DynArray<Mesh*> meshCache;

// The cached or newly loaded mesh of a file relative to the executable's folder; adds one
// reference. A mesh that cannot be loaded ends the program (after the report, fatal or logged).
Mesh* getMesh(const char* name, bool fatal);
// One file; the report "Error reading mesh file ..." is fatal or only logged; null on failure.
Mesh* loadMeshFile(const char* path, bool fatal);
// Parses the format; every failure, a damaged payload included, is an InputStream::Exception.
Mesh* readMesh(InputStream& stream);
// Drops one reference; at zero removes the mesh from the cache (the others keep their order)
// and frees it. Null is ignored.
void releaseMesh(Mesh* mesh);
// Frees every cached mesh whatever its count, then empties and frees the cache.
void releaseAllMeshes();
