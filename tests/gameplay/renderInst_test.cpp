/*
 * Checks the exact bytes that the add functions append to an instance batch, and how a batch
 * spreads its records over chained blocks. Each test fills a batch, joins the used bytes of its
 * chain into one vector, then compares fields at fixed offsets. The building test goes through the
 * batches in buildingPieceRenders, so it must empty each one it touches. The last test loads a
 * cached mesh into a batch and expects the process to die.
 */
#include "gameplay/renderInst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mesh.h"
#include "foundation/paths.h"
#include "terrain/hmWorld.h"

// What the game's settings and the terrain renderer provide.
int gfxQuality = 0;
alignas(16) float displayHeightMap[HMAP_CELLS];

namespace {

std::vector<uint8_t> recordsOf(InstRender& b) {
  std::vector<uint8_t> out;
  for (ChainBufBlock* k = b.records.first(); k; k = k->next) out.insert(out.end(), k->data, k->data + k->used);
  return out;
}
int blocksOf(InstRender& b) {
  int n = 0;
  for (ChainBufBlock* k = b.records.first(); k; k = k->next) n++;
  return n;
}
// Copying with memcpy lets a field be read at any offset without an aligned pointer or a
// type-punned cast.
template <class T>
T at(const std::vector<uint8_t>& v, size_t off) {
  T x;
  memcpy(&x, v.data() + off, sizeof x);
  return x;
}

TEST(InstanceRecords, SimpleRecordPacksRowsAndKeepsPosition) {
  SimpleInstRender b;
  const Mat4 m(Vec4(2, -2, 0, 1), Vec4(1, 0.5f, -1, 0), Vec4(0, 0, 1, -0.5f), Vec4(10.5f, -3, 250, 1));
  addSimpleInstance(&b, m, ArgbColor(0x12345678u));
  const auto r = recordsOf(b);
  ASSERT_EQ(r.size(), 28u);
  // 0.25 v + 0.5 in bytes, x in red: 2 -> 255, -2 -> 0, 0 -> 128, 1 -> 191 (0.75 * 255 = 191.25)
  EXPECT_EQ(at<uint32_t>(r, 0), 0xBFFF0080u);
  // Bytes round to nearest: 0.5 gives 0.625 * 255 = 159.375 -> 159 (9F), and -1 gives 63.75 -> 64
  // (40). The row's fourth value lands in alpha.
  EXPECT_EQ(at<uint32_t>(r, 4), 0x80BF9F40u);
  EXPECT_EQ(at<uint32_t>(r, 8), 0x608080BFu);
  EXPECT_EQ(at<float>(r, 12), 10.5f);
  EXPECT_EQ(at<float>(r, 16), -3.0f);
  EXPECT_EQ(at<float>(r, 20), 250.0f);
  EXPECT_EQ(at<uint32_t>(r, 24), 0x12345678u);
  b.records.clear();
}

TEST(InstanceRecords, SplineRecordHoldsCurveSidesAndColours) {
  SplineInstRender b;
  // The 9s are markers: the record keeps three floats per row, so a 9 among the twelve floats
  // would mean the fourth component leaked in.
  const Vec4 rows[4] = {Vec4(1, 2, 3, 9), Vec4(4, 5, 6, 9), Vec4(7, 8, 9, 9), Vec4(-1, -2, -3, 9)};
  addSplineInstance(&b, rows, Vec4(1, 0, -1, 0), Vec4(0, 1, 0, 0), ArgbColor(0xFF010203u),
                    ArgbColor(0x80102030u));
  const auto r = recordsOf(b);
  ASSERT_EQ(r.size(), 64u);
  const float want[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3};
  for (int i = 0; i < 12; i++) EXPECT_EQ(at<float>(r, 4 * i), want[i]) << i;
  // 0.5 v + 0.5: 1 -> 255, 0 -> 128, -1 -> 0
  EXPECT_EQ(at<uint32_t>(r, 48), 0x80FF8000u);
  EXPECT_EQ(at<uint32_t>(r, 52), 0x8080FF80u);
  EXPECT_EQ(at<uint32_t>(r, 56), 0xFF010203u);
  EXPECT_EQ(at<uint32_t>(r, 60), 0x80102030u);
  b.records.clear();
}

TEST(InstanceRecords, BuildingPieceFromTile) {
  // Every cell holds its own index, z * 256 + x, so a height found in a record tells which cell it
  // was read from.
  for (int i = 0; i < HMAP_CELLS; i++) displayHeightMap[i] = (float)i;
  struct Case {
    uint32_t flags;
    int piece;
    uint32_t orient;
  };
  // Bits 8 to 10 of the flags each fill one byte of the orientation word: 5 is binary 101, so
  // bytes 0 and 2 become FF. The bits from 11 up choose the piece, and 25 ends up in batch 0.
  for (Case c : {Case{(25u << 11) | (5u << 8), 0, 0x00FF00FFu}, Case{(7u << 11) | (2u << 8), 7, 0x0000FF00u},
                 Case{(18u << 11) | (7u << 8), 18, 0x00FFFFFFu}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.flags);
    SurfaceTile t{};
    t.flags = c.flags;
    emitBuildingPiece(t, 255, -1);  // unwrapped coordinates of a copy near the camera
    BuildingInstRender& b = *buildingPieceRenders[c.piece];
    const auto r = recordsOf(b);
    ASSERT_EQ(r.size(), 24u);
    EXPECT_EQ(at<int16_t>(r, 0), 255);
    EXPECT_EQ(at<int16_t>(r, 2), -1);
    EXPECT_EQ(at<float>(r, 4), (float)(255 * 256 + 255));  // (255, -1) wraps to z 255
    EXPECT_EQ(at<float>(r, 8), (float)(255 * 256 + 0));
    EXPECT_EQ(at<float>(r, 12), (float)(0 * 256 + 255));
    EXPECT_EQ(at<float>(r, 16), 0.0f);
    EXPECT_EQ(at<uint32_t>(r, 20), c.orient);
    // Two cases use batch 0, so without this the later one would find 48 bytes instead of 24.
    b.records.clear();
  }
}

TEST(InstanceRecords, RecordsNeverSpanBlocks) {
  struct Case {
    InstRender* batch;
    int records, blocks;
  };
  SimpleInstRender s;
  BuildingInstRender b;
  SplineInstRender p;
  // The counts sit on either side of a block's capacity: 170 * 24 = 4080 bytes fit, 146 * 28 =
  // 4088 do not. For splines 63 * 64 = 4032 fit, and 127 records need a third block because two
  // hold 126.
  for (Case c : {Case{&s, 145, 1}, Case{&s, 146, 2}, Case{&b, 170, 1}, Case{&b, 171, 2}, Case{&p, 63, 1},
                 Case{&p, 127, 3}}) {
    for (int i = 0; i < c.records; i++) {
      if (c.batch == &s) addSimpleInstance(&s, Mat4::identity(), ArgbColor(0u));
      if (c.batch == &b) addBuildingInstance(&b, 0, 0, 0, 0, 0, 0, 0);
      if (c.batch == &p) {
        const Vec4 rows[4] = {};
        addSplineInstance(&p, rows, Vec4::zero(), Vec4::zero(), ArgbColor(0u), ArgbColor(0u));
      }
    }
    EXPECT_EQ(blocksOf(*c.batch), c.blocks) << c.records;
    c.batch->records.clear();
  }
}

// A mesh with `elements` stream-0 elements, put in the cache so load() finds it.
Mesh* cachedMesh(const char* name, int elements) {
  Mesh* m = new Mesh;
  for (int i = 0; i < elements; i++) m->vsd.push(VertexElem{(uint16_t)(4 * i), 0, 1, 3, (uint8_t)i});
  char path[260];
  resolvePath(path, name);
  for (const char* c = path; *c; c++) m->fileName.push(*c);
  m->fileName.push(0);
  meshCache.push(m);
  return m;
}

TEST(InstanceBatchDeathTest, TooManyElementsWithTheSplineRecord) {
  // The statement runs in a child process, so the long mesh never enters this process's cache. The
  // expected text is a regular expression, hence the escaped brackets and plus sign.
  EXPECT_DEATH(
      {
        cachedMesh("long.r3d", 24);
        SplineInstRender b;
        b.load("long.r3d");
      },
      "renderInst\\(44\\): failed ASSERT\\(mesh->vsd.size\\(\\)\\+inum<MAX_VDECL_LEN\\)");
}

}  // namespace
