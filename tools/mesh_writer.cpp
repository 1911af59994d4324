/*
 * Serialises a MeshData into one mesh file in memory, then writes it in one go. encode checks the
 * geometry first, then appends the fields in file order to a payload through the small put
 * helpers, which throw on counts and names that do not fit. The payload is built apart from the
 * file because its size has to be written before it.
 */
#include "tools/mesh_writer.h"

#include <cstdio>
#include <cstring>

#include "engine/mesh.h"  // MESH_FILE_VERSION
#include "tools/file_write.h"

namespace meshwriter {

namespace {

// The count is stored in one byte, so 256 would wrap to 0 if it were not refused.
void put8(std::vector<uint8_t>& out, size_t n, const char* what) {
  if (n > 255) throw std::invalid_argument(std::string("mesh: more than 255 ") + what);
  out.push_back(uint8_t(n));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
// Stores a length byte, the characters and a closing zero that the length leaves out: "ab" becomes
// 2, a, b, 0. The limit must not exceed 255.
void putName(std::vector<uint8_t>& out, const std::string& name, size_t limit) {
  if (name.size() > limit || name.find('\0') != std::string::npos)
    throw std::invalid_argument("mesh: name '" + name + "' longer than " + std::to_string(limit) +
                                " characters or with a zero byte");
  out.push_back(uint8_t(name.size()));
  putBytes(out, name.data(), name.size());
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> encode(const MeshData& mesh) {
  // The zero test has to come first, as it guards the modulo.
  if (mesh.vertexSize == 0 || mesh.vertices.empty() || mesh.vertices.size() % mesh.vertexSize != 0)
    throw std::invalid_argument("mesh: the vertex bytes are not whole vertices");
  if (mesh.indices.empty() || mesh.indices.size() % 3 != 0)
    throw std::invalid_argument("mesh: the index list is not whole triangles");
  const uint32_t vertexCount = mesh.vertexCount();
  for (uint16_t i : mesh.indices)
    if (i >= vertexCount) throw std::invalid_argument("mesh: index " + std::to_string(i) + " names no vertex");

  std::vector<uint8_t> payload;
  putName(payload, mesh.shaderName, 255);
  putName(payload, mesh.shaderNameHigh, 255);
  put8(payload, mesh.textureNames.size(), "textures");
  for (const std::string& t : mesh.textureNames) putName(payload, t, 63);
  put8(payload, mesh.shadowSpheres.size(), "shadow spheres");
  for (const auto& s : mesh.shadowSpheres) putBytes(payload, s.data(), 16);
  put8(payload, mesh.elements.size(), "vertex elements");
  putBytes(payload, mesh.elements.data(), mesh.elements.size() * sizeof(VertexElem));
  put32(payload, mesh.vertexSize);
  put32(payload, vertexCount);
  // The file counts triangles, not indices: 36 indices are stored as 12.
  put32(payload, uint32_t(mesh.indices.size() / 3));
  putBytes(payload, mesh.vertices.data(), mesh.vertices.size());
  for (uint16_t i : mesh.indices) putBytes(payload, &i, 2);  // little-endian, as this machine

  std::vector<uint8_t> file;
  put32(file, MESH_FILE_VERSION);
  // This size leaves out the 8 bytes of version and size in front of the payload.
  put32(file, uint32_t(payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// encode runs before the file is opened, so a mesh it rejects throws here and leaves an existing
// file untouched.
bool writeFile(const std::string& path, const MeshData& mesh) {
  return assetfile::writeBytes(path, encode(mesh));
}

}  // namespace meshwriter
