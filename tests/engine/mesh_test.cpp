// Mesh files from the shared writer through readMesh into managed buffers (llvmpipe in Xvfb):
// the round trip keeps every field, the cache shares a mesh per resolved file, and every damaged
// file is reported through "Error reading mesh file" without reading past its payload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/mesh.h"
#include "foundation/paths.h"
#include "tests/engine/engine_test_support.h"
#include "tests/test_files.h"
#include "tools/mesh_writer.h"

// Each loader test starts from one small quad, encodes it in memory, writes the bytes into the
// fixture's folder and loads them through loadMeshFile, or through getMesh where the cache
// matters. What comes back is compared with the MeshData it was made from. The damage cases patch
// the encoded bytes at offsets counted from the quad's names, counts and buffer sizes, so a change
// to the quad shifts those offsets too. The writer's own checks are tested last and need no
// device.
void renderFrame(float) {}
void onDeviceReset() {}
void drawLoadingScreen() {}

extern IDirect3DDevice9* d3d;

namespace {

using meshwriter::MeshData;

// Eight floats without padding, 32 bytes: the offsets 0, 12 and 24 must agree with the elements
// listed in quadMesh.
struct Vertex { float pos[3], normal[3], uv[2]; };

// The string lengths and counts here are part of the tests: the offsets in the damage test are
// worked out from them. Four vertices of 32 bytes give 128 bytes of vertex data, and six 16-bit
// indices give 12.
MeshData quadMesh() {
  MeshData m;
  m.shaderName = "inst_simple.sh";
  m.shaderNameHigh = "dr_inst_simple.sh";
  m.textureNames = {"stone.dds", "btiles/roof.dds"};
  m.shadowSpheres = {{0, 1, 0, 1.5f}, {2, 0.5f, -1, 0.25f}, {0, 0, 0, 3}};
  m.elements = {{0, 0, 3, 0, 0}, {12, 0, 3, 1, 0}, {24, 0, 2, 3, 0}};
  m.vertexSize = sizeof(Vertex);
  // Bit 0 of i gives x and bit 1 gives y, so the corners come in the order (0,0), (1,0), (0,1),
  // (1,1).
  for (int i = 0; i < 4; ++i)
    m.addVertex(Vertex{{float(i & 1), float(i >> 1), 0.5f}, {0, 0, 1}, {float(i & 1), float(i >> 1)}});
  // The last index is 3, the highest valid one for four vertices; a damage case raises just this
  // one to 4.
  m.indices = {0, 1, 2, 2, 1, 3};
  return m;
}

// Stores v low byte first, whatever the host's byte order: 0x80000000 becomes 00 00 00 80. The
// four bytes must already exist in f.
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

// close_d3d frees every cached mesh.
using Meshes = enginetest::DeviceFolder;

TEST_F(Meshes, RoundTripThroughTheWriterKeepsEveryField) {
  const MeshData src = quadMesh();
  // Without textures and spheres both counts are zero, so the loader has to find the vertex
  // elements right behind two empty lists.
  const MeshData bare = [] {
    MeshData m = quadMesh();
    m.textureNames.clear();
    m.shadowSpheres.clear();
    return m;
  }();
  for (const MeshData* d : {&src, &bare}) {
    write("stone1.r3d", meshwriter::encode(*d));
    // Called directly instead of through getMesh, so the test owns the mesh and deletes it at the
    // end of the round. The second round reuses the file name and still has to see the new
    // contents.
    Mesh* m = loadMeshFile(path("stone1.r3d").c_str(), true);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 16, 0u) << "from the aligned heap";
    // The loaded name's size includes its zero byte, 15 for "inst_simple.sh", so the string is
    // built with an explicit length and the zero is compared as well.
    EXPECT_EQ(std::string(m->shaderName.ptr(), m->shaderName.size()), d->shaderName + '\0');
    EXPECT_EQ(std::string(m->shaderNameHigh.ptr(), m->shaderNameHigh.size()), d->shaderNameHigh + '\0');
    ASSERT_EQ(m->textureNames.size(), int(d->textureNames.size()));
    for (int i = 0; i < m->textureNames.size(); ++i) EXPECT_STREQ(m->textureNames[i], d->textureNames[i].c_str());
    ASSERT_EQ(m->shadowSpheres.size(), int(d->shadowSpheres.size()));
    for (int i = 0; i < m->shadowSpheres.size(); ++i)
      EXPECT_EQ(memcmp(&m->shadowSpheres[i], d->shadowSpheres[i].data(), 16), 0) << "sphere " << i;
    ASSERT_EQ(m->vsd.size(), 3);
    // Three elements of 6 bytes each.
    EXPECT_EQ(memcmp(m->vsd.ptr(), d->elements.data(), 18), 0);
    EXPECT_EQ(m->vertexSize, 32u);
    EXPECT_EQ(m->vertexCount, 4u);
    EXPECT_EQ(m->triangleCount, 2u);
    EXPECT_STREQ(m->fileName.ptr(), path("stone1.r3d").c_str());
    EXPECT_EQ(m->refCount, 1);
    // The buffers hold the file's data, in managed storage that a device reset leaves alone.
    ASSERT_NE(m->vb, nullptr);
    ASSERT_NE(m->ib, nullptr);
    EXPECT_TRUE(m->vb->flags & VB_STATIC);
    // The reset comes between loading and locking, so the bytes compared below must have survived
    // it.
    ASSERT_TRUE(resize_d3d(0, 0, false, true));
    EXPECT_EQ(m->vb->size, 128);
    EXPECT_EQ(m->ib->size, 12);
    const void* v = lock_vb(m->vb, 0, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(memcmp(v, d->vertices.data(), 128), 0);
    unlock_vb(m->vb);
    const void* ix = lock_ib(m->ib, 0, 0);
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(memcmp(ix, d->indices.data(), 12), 0);
    unlock_ib(m->ib);
    delete m;
  }
}

TEST_F(Meshes, CacheSharesAMeshPerResolvedFile) {
  const std::vector<uint8_t> file = meshwriter::encode(quadMesh());
  write("stone1.r3d", file);
  // Same bytes under three names: the cache goes by file, not by contents, so these become
  // separate entries.
  write("btiles/a.r3d", file);
  write("btiles/b.r3d", file);
  Mesh* a = getMesh("stone1.r3d", true);
  // Different case, a full path and a detour through ".." all resolve to the first file. With the
  // first call that makes four references to one mesh.
  EXPECT_EQ(getMesh("STONE1.R3D", true), a);
  EXPECT_EQ(getMesh(path("stone1.r3d").c_str(), true), a);
  EXPECT_EQ(getMesh("btiles/../stone1.r3d", true), a);
  EXPECT_EQ(a->refCount, 4);
  Mesh* b = getMesh("btiles/a.r3d", true);
  Mesh* c = getMesh("btiles/b.r3d", true);
  ASSERT_EQ(meshCache.size(), 3);

  for (int i = 0; i < 3; ++i) releaseMesh(a);
  ASSERT_EQ(meshCache.size(), 3) << "one reference left";
  releaseMesh(a);
  ASSERT_EQ(meshCache.size(), 2);
  EXPECT_EQ(meshCache[0], b) << "the others keep their order";
  EXPECT_EQ(meshCache[1], c);
  // Releasing null is allowed and does nothing.
  releaseMesh(nullptr);
  // b and c still hold a reference each here; they are freed regardless, and the array gives up
  // its storage too.
  releaseAllMeshes();
  EXPECT_EQ(meshCache.size(), 0);
  EXPECT_EQ(meshCache.data, nullptr);
}

TEST_F(Meshes, DamagedFilesAreReportedNotReadPast) {
  const std::vector<uint8_t> good = meshwriter::encode(quadMesh());
  // Offsets in the file: 8 payload; shader names at 8 and 8 + 16; texture count at 8 + 16 + 19,
  // then "stone.dds" (11 bytes) and "btiles/roof.dds" (17 bytes) and the sphere count.
  const size_t textureCount = 8 + 16 + 19;
  // Counted back from the end of the file: 12 bytes of indices, 128 of vertices, then the three
  // 32-bit numbers themselves.
  const size_t counts = good.size() - 128 - 12 - 12;  // vertex size, vertex count, triangle count
  using Edit = void (*)(std::vector<uint8_t>&, size_t, size_t);
  // Each edit receives the file, textureCount and counts. The two overflow cases use numbers whose
  // products look small in 32 bits: 0x08000001 vertices of 32 bytes wrap to 32, and 3 x 0x55555556
  // wraps to 2. In the last case the fourth vertex is cut out and the payload size lowered by 32,
  // so the file is consistent except for index 3, which no longer has a vertex.
  struct Case { const char* what; Edit edit; const char* message; } cases[] = {
      {"wrong version", [](std::vector<uint8_t>& f, size_t, size_t) { f[0] ^= 1; },
       "Invalid mesh file version (offset -1)"},
      {"shorter than its header", [](std::vector<uint8_t>& f, size_t, size_t) { f.resize(6); }, "error reading file"},
      {"shorter than its payload", [](std::vector<uint8_t>& f, size_t, size_t) { f.pop_back(); }, "error reading file"},
      {"payload size over 2 GiB", [](std::vector<uint8_t>& f, size_t, size_t) { put32(f, 4, 0x80000000u); },
       "payload size beyond the file"},
      {"payload ends inside the fields", [](std::vector<uint8_t>& f, size_t, size_t) { put32(f, 4, 30); },
       "data beyond the payload"},
      {"name without its zero byte", [](std::vector<uint8_t>& f, size_t, size_t) { f[8 + 15] = 'x'; },
       "name without its zero byte"},
      {"200 spheres", [](std::vector<uint8_t>& f, size_t t, size_t) { f[t + 1 + 11 + 17] = 200; }, "data beyond the payload"},
      {"vertex bytes past 32 bits", [](std::vector<uint8_t>& f, size_t, size_t c) { put32(f, c + 4, 0x08000001u); },
       "data beyond the payload"},
      {"3 x triangles past 32 bits", [](std::vector<uint8_t>& f, size_t, size_t c) { put32(f, c + 8, 0x55555556u); },
       "data beyond the payload"},
      {"an index equal to the vertex count", [](std::vector<uint8_t>& f, size_t, size_t) { f[f.size() - 2] = 4; },
       "an index beyond the vertex count"},
      {"fewer vertices than the indices name", [](std::vector<uint8_t>& f, size_t, size_t c) { put32(f, c + 4, 3); put32(f, 4, uint32_t(f.size() - 8 - 32)); f.erase(f.begin() + long(c + 12 + 96), f.begin() + long(c + 12 + 128)); },
       "an index beyond the vertex count"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damage does not add up and hide which check answered.
    std::vector<uint8_t> f = good;
    c.edit(f, textureCount, counts);
    const std::string name = "bad" + std::to_string(n++) + ".r3d";
    write(name, f);
    testing::internal::CaptureStdout();
    Mesh* m = loadMeshFile(path(name).c_str(), false);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m, nullptr) << c.what;
    // Null in the expected case, where delete does nothing; otherwise it frees the mesh that
    // should not have loaded.
    delete m;
    EXPECT_NE(log.find("Error reading mesh file '" + path(name) + "':\n"), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
  }

  // Missing file, and a buffer the device cannot create.
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadMeshFile(path("none.r3d").c_str(), false), nullptr);
  write("good.r3d", good);
  // Set up after the missing-file call and for a single failure, which the vertex buffer takes
  // because it is the first to be created.
  d3d9FailNextCreations(d3d, D3D9_FAIL_BUFFER, 1);
  EXPECT_EQ(loadMeshFile(path("good.r3d").c_str(), false), nullptr);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Can't open file (offset -1)"), std::string::npos) << log;
  EXPECT_NE(log.find("Can't create vertex buffer (offset -1)"), std::string::npos) << log;

  // Through the cache the failure ends the program, with the report first when fatal.
  write("bad.r3d", std::vector<uint8_t>(good.begin(), good.begin() + 20));
  // The first 20 bytes keep the header but hardly any payload. The exits happen in a child
  // process, so the cache of this process is not affected.
  EXPECT_EXIT(getMesh("bad.r3d", true), testing::ExitedWithCode(100), "Error reading mesh file '.*bad\\.r3d':");
  EXPECT_EXIT(getMesh("bad.r3d", false), testing::ExitedWithCode(100), "failed ASSERT\\(m\\)");

  // A texture name of 64 characters: the writer refuses it, so the file is made by hand from
  // one with a 63-character name whose length byte says 64 (the zero after it is the sphere count).
  MeshData longName = quadMesh();
  longName.textureNames = {std::string(63, 't')};
  // Without spheres the byte after the name's zero is 0. Read with length 64, the name takes in
  // its old zero and ends on that count, so it passes the zero-byte check and reaches the length
  // assertion.
  longName.shadowSpheres.clear();
  std::vector<uint8_t> f = meshwriter::encode(longName);
  f[textureCount + 1] = 64;
  write("long.r3d", f);
  EXPECT_EXIT(loadMeshFile(path("long.r3d").c_str(), false), testing::ExitedWithCode(100), "failed ASSERT\\(l<BS\\)");
}

TEST(MeshWriter, RefusesWhatTheFormatCannotCarry) {
  using Edit = void (*)(MeshData&);
  // Each edit breaks one rule of an otherwise valid quad. The 256 cases are one more than a length
  // or count byte can hold, and index 4 is one past the last of four vertices.
  struct Case { const char* what; Edit edit; } cases[] = {
      {"texture name of 64", [](MeshData& m) { m.textureNames = {std::string(64, 'x')}; }},
      {"shader name of 256", [](MeshData& m) { m.shaderName = std::string(256, 'x'); }},
      {"256 spheres", [](MeshData& m) { m.shadowSpheres.resize(256); }},
      {"partial vertex", [](MeshData& m) { m.vertices.pop_back(); }},
      {"partial triangle", [](MeshData& m) { m.indices.pop_back(); }},
      {"index of a missing vertex", [](MeshData& m) { m.indices[5] = 4; }},
      {"no triangles", [](MeshData& m) { m.indices.clear(); }},
  };
  for (const Case& c : cases) {
    MeshData m = quadMesh();
    c.edit(m);
    EXPECT_THROW(meshwriter::encode(m), std::invalid_argument) << c.what;
  }
}

}  // namespace
