// The world arrays and their cell operations: addressing, the terrain floor and ceiling, torus
// deltas, colour ramps, tiles, layer stacks and the world reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "terrain/hmWorld.h"

TEST(WorldModel, CellAddressingWrapsBothCoordinates) {
  EXPECT_EQ(&landHeightCell(-1, 256), &heightMap[255]);
  EXPECT_EQ(&landHeightCell(511, 0), &heightMap[255]);
  EXPECT_EQ(&landHeightCell(256, 3), &heightMap[3 * 256]);
  EXPECT_EQ(&layerCell(-1, -1), &layerMap[65535]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heightMap) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(waterMap) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(targetHeightMap) % 16, 0u);
}

TEST(WorldModel, FloorAndCeilingTable) {
  struct Case {
    float v;
    int floor, ceil;
  } cases[] = {
      {-0.5f, -1, 0}, {2.0f, 2, 2},  {2.25f, 2, 3}, {0.0f, 0, 0}, {-1.75f, -2, -1},
      {255.5f, 255, 256},
      // the biased rounding: within 1.2e-7 below an integer the floor is already that integer;
      // an odd integer from 3 up floors to the integer below and ceils to the one above
      {0.99999994f, 1, 1}, {3.0f, 2, 4}, {5.0f, 4, 6}, {4.0f, 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floorInt(c.v), c.floor) << c.v;
    EXPECT_EQ(ceilInt(c.v), c.ceil) << c.v;
  }
}

TEST(WorldModel, WrapDeltaTable) {
  struct Case {
    float d, r;
  } cases[] = {{128, 128}, {-128, 128}, {200, -56}, {255, -1}, {-300, -44}, {384, 128}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(wrapDelta(c.d), c.r) << c.d;
  Vec2 v = wrapDelta2(Vec2(200, -128));
  EXPECT_EQ(v.x, -56);
  EXPECT_EQ(v.y, 128);
}

TEST(WorldModel, ColorRampEndsAndMiddle) {
  Vec4 a(0.1f, 0.2f, 0.3f, 0.4f), b(0.9f, 0.7f, 0.5f, 1.0f);
  ColorRamp r = makeColorGradient(a, b);
  auto same = [](Vec4 p, Vec4 q) {
    return p.x() == q.x() && p.y() == q.y() && p.z() == q.z() && p.w() == q.w();
  };
  EXPECT_TRUE(same(sampleColorRamp(r, 0.0f), r.entries[0]));
  EXPECT_TRUE(same(sampleColorRamp(r, 1.0f), r.entries[256]));
  EXPECT_TRUE(same(sampleColorRamp(r, 0.5f), r.entries[128]));
  EXPECT_TRUE(same(sampleColorRamp(r, -3.0f), r.entries[0]));
  EXPECT_TRUE(same(sampleColorRamp(r, 7.0f), r.entries[256]));
  // NaN must not index the table
  EXPECT_TRUE(same(sampleColorRamp(r, NAN), r.entries[0]));
  EXPECT_FLOAT_EQ(r.entries[256].x(), 0.9f);
  EXPECT_FLOAT_EQ(sampleColorRamp(r, 0.25f + 0.5f / 256.0f).x(),
                  (r.entries[64].x() + r.entries[65].x()) / 2);
}

TEST(WorldModel, ClearHeightmapResetsWhateverTheWorldHeld) {
  for (int i = 0; i < HMAP_CELLS; i++) {
    heightMap[i] = (float)i;
    targetHeightMap[i] = 1.0f;
    tileMap[i] = {0x12345678u, 0x9ABCDEFu, 0xFFFFFFFFu};
    waterMap[i] = {1, 2, 3, 4};
    prevWaterMap[i] = {5, 6, 7, 8};
    layerMap[i].types = 7;
  }
  clearHeightmap();
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_EQ(heightMap[i], 0.0f);
    ASSERT_EQ(targetHeightMap[i], 0.0f);
    ASSERT_EQ(tileMap[i].color, 0xFF808080u);
    ASSERT_EQ(tileMap[i].overlay, 0u);
    ASSERT_EQ(tileMap[i].flags, 1u);
    ASSERT_EQ(waterMap[i].depth, 0.0f);
    ASSERT_EQ(waterMap[i].vx, 0.0f);
    ASSERT_EQ(waterMap[i].vz, 0.0f);
    ASSERT_EQ(waterMap[i].foam, 0.0f);
    ASSERT_EQ(layerMap[i].types, 0u);
    ASSERT_EQ(prevWaterMap[i].depth, 5.0f);  // left for generation to copy over
  }
}

TEST(WorldModel, HeightRange) {
  clearHeightmap();
  heightMap[0] = 3.0f;  // both start at cell 0
  heightMap[777] = -2.5f;
  heightMap[65535] = 9.0f;
  float lo, hi;
  getHeightRange(lo, hi);
  EXPECT_EQ(lo, -2.5f);
  EXPECT_EQ(hi, 9.0f);
}

TEST(WorldModel, SurfaceTileFlags) {
  SurfaceTile t{0, 0, 0xFFFFFF00u | 0x5Au};
  t.set(0xFF112233u, 0x80FFFFFFu, 0x13, 0x24);
  EXPECT_EQ(t.flags, 0xFFFFFF00u | 0x43u);  // higher bits kept, type and kind masked to 4 bits
  EXPECT_EQ(t.tileType(), 3u);
  EXPECT_EQ(t.overlayKind(), 4u);
  t.setOverlay(0x01020304u, 2);
  EXPECT_EQ(t.overlay, 0x01020304u);
  EXPECT_EQ(t.overlayKind(), 2u);
  EXPECT_EQ(t.tileType(), 3u);
  t.clearOverlay();
  EXPECT_EQ(t.overlay, 0u);
  EXPECT_EQ(t.overlayKind(), 0u);
  EXPECT_FALSE(t.isBuildingTile());
  t.flags = 5u << TILE_ORIENT_SHIFT | 17u << TILE_PIECE_SHIFT;
  EXPECT_TRUE(t.isBuildingTile());
  EXPECT_EQ(t.pieceOrientation(), 5u);
  EXPECT_EQ(t.pieceIndex(), 17u);
  EXPECT_EQ(withAlpha(0x12345678u, 0xAB), 0xAB345678u);
}

TEST(WorldModel, PaintTileOverlayTakesKindFromHalfOn) {
  SurfaceTile t{0xFF000000u, 0xFF000000u, 1};
  paintTileOverlay(t, Vec4(1, 1, 1, 1), 0.25f, 2);
  EXPECT_EQ(t.overlay, 0xFF404040u);  // 0.25 * 255 = 63.75 -> 64
  EXPECT_EQ(t.overlayKind(), 0u);
  paintTileOverlay(t, Vec4(1, 0, 0, 1), 0.5f, 2);
  EXPECT_EQ(t.overlayKind(), 2u);
  EXPECT_EQ(t.tileType(), 1u);
}

namespace {
LayerStack emptyStack() { return LayerStack{0, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0}; }
}  // namespace

TEST(LayerStackTest, PushCapsAndStacks) {
  LayerStack s = emptyStack();
  s.flags = 7;
  s.snow = 40;
  s.pushLayer(3, 70000);
  EXPECT_EQ(s.thickness[0], 65535);
  EXPECT_EQ(s.layerType(0), 3);
  EXPECT_EQ(s.snow, 0);
  EXPECT_EQ(s.flags, 0);
  s.pushLayer(3, 10);  // same type grows, saturating
  EXPECT_EQ(s.thickness[0], 65535);
  s.pushLayer(4, 0);  // nothing
  EXPECT_EQ(s.thickness[1], 0);

  LayerStack t = emptyStack();
  for (int k = 0; k < 9; k++) t.pushLayer(k % 2 ? 5 : 6, 100 + k);  // nine alternating layers
  EXPECT_EQ(t.thickness[0], 108);
  EXPECT_EQ(t.thickness[7], 101);  // the first (bottom) one was pushed out
  EXPECT_EQ(t.layerType(0), 6);
  EXPECT_EQ(t.layerType(7), 5);
}

TEST(LayerStackTest, SnowGoesOnTopAndComesOffFirst) {
  LayerStack s = emptyStack();
  s.pushLayer(2, 500);
  s.flags = 7;
  s.pushLayer(LT_SNOW, 65000);
  s.addSnow(1000);
  EXPECT_EQ(s.snow, 65535);
  EXPECT_EQ(s.flags, 3);  // only bit 2 cleared by snow
  s.removeLayers(35);  // the snow covers it
  EXPECT_EQ(s.snow, 65500);
  EXPECT_EQ(s.thickness[0], 500);
  EXPECT_EQ(s.flags, 3);
  s.removeLayers(65600);  // all snow and 100 of the layer
  EXPECT_EQ(s.snow, 0);
  EXPECT_EQ(s.thickness[0], 400);
  EXPECT_EQ(s.flags, 0);
}

TEST(LayerStackTest, RemoveExactlyTheTopPopsAndStops) {
  LayerStack s = emptyStack();
  s.pushLayer(1, 300);
  s.pushLayer(2, 200);
  s.removeLayers(200);
  EXPECT_EQ(s.thickness[0], 300);
  EXPECT_EQ(s.layerType(0), 1);
  EXPECT_EQ(s.thickness[1], 0);
  s.removeLayers(1000);  // more than there is: empties the stack
  EXPECT_EQ(s.thickness[0], 0);
  EXPECT_EQ(s.types, 0u);
}
