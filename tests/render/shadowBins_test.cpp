// Shadow casters binned into the 16 x 9 screen tiles, on the processor only.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/frame.h"
#include "render/shadows.h"
#include "render/sky.h"

namespace {

// The camera at the origin looking along +z with the game's projection.
Mat4 viewProj() { return frameProjection(1.0f, 16.0f / 9.0f); }
Vec4 cullOf(const Mat4& m) { return abs(m.rows[0]) + abs(m.rows[1]) + abs(m.rows[2]); }
// A world point 50 units ahead that projects to normalized device coordinates (x, y).
Vec4 atNdc(float x, float y) {
  const Mat4 P = viewProj();
  return Vec4(x * 50.0f / P.rows[0].x(), y * 50.0f / P.rows[1].y(), 50.0f, 1.0f);
}

TEST(ShadowBins, BoundsCoverTheTilesTheyTouch) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vec4 centre;
    float radius;
    bool any;
    int col0, row0, col1, row1;
  } cases[] = {
      {"centre of the screen", atNdc(0, 0), 1.0f, true, 7, 4, 8, 4},
      {"left edge", atNdc(-0.95f, 0), 1.0f, true, 0, 4, 0, 4},
      {"top right corner", atNdc(0.95f, 0.95f), 1.0f, true, 15, 8, 15, 8},
      {"across the bottom edge", atNdc(0.3f, -1.0f), 1.0f, true, 10, 0, 10, 0},
      {"covers the whole screen", atNdc(0, 0), 1000.0f, true, 0, 0, 15, 8},
      {"behind the camera", Vec4(0, 0, -10, 1), 1.0f, false, 0, 0, 0, 0},
      {"beside the view", atNdc(3.0f, 0), 1.0f, false, 0, 0, 0, 0},
      {"beyond the far plane", Vec4(0, 0, 20000, 1), 1.0f, false, 0, 0, 0, 0},
      {"huge finite radius", atNdc(0, 0), 3e38f, true, 0, 0, 15, 8},
      {"infinite radius", atNdc(0, 0), inf, true, 0, 0, 15, 8},
      {"NaN radius", atNdc(0, 0), nan, false, 0, 0, 0, 0},
      {"NaN position", Vec4(nan, 0, 50, 1), 1.0f, false, 0, 0, 0, 0},
      {"around the camera", Vec4(0, 0, 0.5f, 1), 1.0f, true, 0, 0, 15, 8},
  };
  const Mat4 vp = viewProj();
  for (const Case& c : cases) {
    int c0 = -7, r0 = -7, c1 = -7, r1 = -7;
    const bool any = shadowTileRect(c.centre, c.radius, vp, cullOf(vp), &c0, &r0, &c1, &r1);
    EXPECT_EQ(any, c.any) << c.what;
    if (!any || !c.any) continue;
    EXPECT_EQ(c0, c.col0) << c.what;
    EXPECT_EQ(r0, c.row0) << c.what;
    EXPECT_EQ(c1, c.col1) << c.what;
    EXPECT_EQ(r1, c.row1) << c.what;
  }
}

class ShadowCasters : public ::testing::Test {
 protected:
  void SetUp() override {
    viewProjMatrix = viewProj();
    cullScale = cullOf(viewProjMatrix);
    curSunDir = Vec4(0, 1, 0, 0);  // straight up: the bound lies 3 r below the caster
    beginShadowFrame();
  }
  void TearDown() override { beginShadowFrame(); }
  static void expectTile(int col, int row, int first, int last, int extra, int count) {
    const ShadowTile& t = shadowTiles[row * SHADOW_TILE_COLS + col];
    EXPECT_EQ(t.firstChunk, first) << col << "," << row;
    EXPECT_EQ(t.lastChunk, last) << col << "," << row;
    EXPECT_EQ(t.extraChunks, extra) << col << "," << row;
    EXPECT_EQ(t.countInLast, count) << col << "," << row;
  }
};

TEST_F(ShadowCasters, EachTileChainsItsOwnChunks) {
  const float r = 0.2f;  // bound radius 1, centred 0.6 below the caster
  const Vec4 lift(0, 3 * r, 0, 0);
  // 13 casters in the two centre tiles (7, 4) and (8, 4), one at the left edge between them.
  for (int i = 0; i < 13; ++i) {
    addShadowCaster(atNdc(0, 0) + lift, r);
    if (i == 4) addShadowCaster(atNdc(-0.95f, 0) + lift, r);
  }
  addShadowCaster(Vec4(0, 0, -10, 1), r);  // behind the camera: listed, binned nowhere
  EXPECT_EQ(shadowCasters.size(), 15);
  // Chunks by arrival: 0 (7,4), 1 (8,4), 2 (0,4), then 3 (7,4) and 4 (8,4) after eight each.
  expectTile(7, 4, 0, 3, 1, 5);
  expectTile(8, 4, 1, 4, 1, 5);
  expectTile(0, 4, 2, 2, 0, 1);
  EXPECT_EQ(shadowChunkNext[0], 3);
  EXPECT_EQ(shadowChunkNext[3], -1);
  EXPECT_EQ(shadowChunks.size(), 5);
  int filled = 0;
  for (const ShadowTile& t : shadowTiles) filled += t.lastChunk >= 0 ? 1 : 0;
  EXPECT_EQ(filled, 3);
  EXPECT_FLOAT_EQ(shadowChunks[2].v[0].x(), atNdc(-0.95f, 0).x()) << "the caster, not its bound";
  EXPECT_FLOAT_EQ(shadowChunks[2].v[0].w(), r);

  beginShadowFrame();
  EXPECT_EQ(shadowCasters.size(), 0);
  EXPECT_EQ(shadowChunks.size(), 0);
  expectTile(7, 4, -1, -1, 0, 0);
}

}  // namespace
