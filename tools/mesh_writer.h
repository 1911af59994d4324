#pragma once
// Writes .r3d mesh files (the layout is described in engine/mesh.h) for the model generators
// and for tests. The data is checked against what the format and the game's loader accept.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/d3d_render.h"  // VertexElem, stored verbatim

namespace meshwriter {

struct MeshData {
  std::string shaderName;      // low quality, e.g. "inst_simple.sh"
  std::string shaderNameHigh;  // high quality
  std::vector<std::string> textureNames;           // at most 255, each under 64 characters
  std::vector<std::array<float, 4>> shadowSpheres;  // x, y, z, radius; at most 255
  std::vector<VertexElem> elements;                 // stream 0, no end record; at most 255
  uint32_t vertexSize = 0;                          // bytes per vertex
  std::vector<uint8_t> vertices;                    // vertexSize x vertex count bytes
  std::vector<uint16_t> indices;                    // a triangle list: 3 per triangle

  uint32_t vertexCount() const { return vertexSize ? uint32_t(vertices.size() / vertexSize) : 0; }
  // Appends one vertex given as its bytes (vertexSize of them).
  template <class V>
  void addVertex(const V& v) {
    static_assert(std::is_trivially_copyable_v<V>);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    vertices.insert(vertices.end(), p, p + sizeof(V));
  }
};

// The whole file. Throws std::invalid_argument for data the format cannot carry: a name too
// long, too many textures, spheres or elements, no vertices or triangles, vertex bytes that are
// not whole vertices, an index list that is not whole triangles or names a missing vertex.
std::vector<uint8_t> encode(const MeshData& mesh);

// encode and write; false (with errno set) when the file cannot be written.
bool writeFile(const std::string& path, const MeshData& mesh);

}  // namespace meshwriter
