// Faults, craters and building stamps.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/gameRnd.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"
#include "terrain/noise.h"
#include "terrainTestSupport.h"

namespace {
const ColorRamp& faultRamp() {
  static const ColorRamp r = makeColorGradient(colorToVec4(0xC8967846u), colorToVec4(0x64963C0Fu));
  return r;
}
void flatWorld() {
  gameRnd.state = 31;
  initNoise();
  clearHeightmap();
}
// Falloff of a cell at (across, along) from a fault.
float falloff(float across, float along) {
  float ea = across / 64.0f, eb = along / 128.0f, f = 1.0f - (ea * ea + eb * eb);
  return (3.0f - 2.0f * f) * (f * f);
}
}  // namespace

TEST(Fault, ZeroDirectionMovesEveryCellAlikeWithOneDraw) {
  flatWorld();
  const uint64_t s = gameRnd.state;
  addFault(&faultRamp(), 1, 30.0f, 40.0f, 0.0f, 0.0f, 10.0f, 0.5f, 255, heightMap);
  EXPECT_EQ(drawsBetween(s, gameRnd.state), 1);
  for (float h : heightMap) ASSERT_EQ(h, heightMap[0]);
  EXPECT_NE(heightMap[0], 0.0f);
}

TEST(Fault, OneSideRisesByBiasTheOtherSinksByTheRest) {
  flatWorld();
  const float height = 10.0f, bias = 0.3f;
  addFault(&faultRamp(), 1, 128.0f, 128.0f, 2.0f, 0.0f, height, bias, 255, heightMap);  // normal +x
  for (float across : {55.0f, 60.0f}) {
    const float s = falloff(across, 0.0f);
    EXPECT_NEAR(landHeightCell(128 + (int)across, 128), bias * height * s, 1e-4f);
    EXPECT_NEAR(landHeightCell(128 - (int)across, 128), -(1.0f - bias) * height * s, 1e-4f);
    // far from the scarp the colours stay
    EXPECT_EQ(tileMap[cellIndex(128 + (int)across, 128)].color, 0xFF808080u);
    EXPECT_EQ(tileMap[cellIndex(128 - (int)across, 128)].color, 0xFF808080u);
  }
  // outside the ellipse (e >= 1) nothing moves
  EXPECT_EQ(landHeightCell(128 + 64, 128), 0.0f);
  EXPECT_EQ(landHeightCell(128, 0), 0.0f);
  EXPECT_EQ(landHeightCell(0, 0), 0.0f);
  // the scarp is the only place repainted, and only there the tile type is set
  int painted = 0;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      const SurfaceTile& t = tileMap[cellIndex(x, z)];
      if (t.color == 0xFF808080u) continue;
      painted++;
      const float across = wrapDelta((float)x - 128.0f), along = wrapDelta((float)z - 128.0f);
      const float s = falloff(across, along);
      const float off = landHeightCell(x, z) - (bias - 0.75f) * height * s;
      EXPECT_GE(off, -0.25f * height * s - 1e-4f);
      EXPECT_LE(off, 0.75f * height * s + 1e-4f);
      EXPECT_LT(std::fabs(across), 50.0f);
    }
  EXPECT_GT(painted, 100);
}

TEST(Fault, WrapsAcrossTheSeams) {
  flatWorld();
  addFault(nullptr, LT_NONE, 0.0f, 0.0f, 0.0f, 1.0f, 8.0f, 1.0f, 255, heightMap);  // normal +z
  // 50 cells towards +z of the line z = 0, and 50 towards -z (rows 206 ...)
  const float s = falloff(50.0f, 0.0f);
  EXPECT_NEAR(landHeightCell(0, 50), 8.0f * s, 1e-4f);
  EXPECT_NEAR(landHeightCell(0, 206), 0.0f, 1e-4f);  // bias 1: the other side does not sink
  EXPECT_EQ(landHeightCell(128, 50), 0.0f);             // along 128: outside
  for (const SurfaceTile& t : tileMap) ASSERT_EQ(t.color, 0xFF808080u);  // no ramp: no paint
}

TEST(Crater, NeverRaisesAndDigsTheBowl) {
  clearHeightmap();
  fillRandomRelief(17, 6.0f);
  std::vector<float> before(heightMap, heightMap + HMAP_CELLS);
  const float craters[][4] = {{40.3f, 50.7f, 12.0f, 1.5f}, {0.2f, 255.9f, 7.5f, 1.0f},
                              {128.0f, 128.0f, 20.0f, 0.6f}, {200.5f, 10.5f, 1.0f, 2.0f}};
  for (const auto& c : craters) addCrater(heightMap, c[0], c[1], c[2], c[3]);
  int lowered = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_LE(heightMap[i], before[i]) << i;
    lowered += heightMap[i] < before[i];
  }
  EXPECT_GT(lowered, 500);

  clearHeightmap();
  addCrater(heightMap, 100.0f, 60.0f, 8.0f, 0.5f);
  EXPECT_FLOAT_EQ(landHeightCell(100, 60), -8.0f * 0.5f);  // centre: mean - radius * depth
  EXPECT_EQ(landHeightCell(100 + 16, 60), 0.0f);            // at twice the radius: untouched
  EXPECT_LT(landHeightCell(100 + 9, 60), 0.0f);             // the outer band is lowered too
}

TEST(Crater, TinyCraterBetweenCellsUsesTheNearestCellAsMean) {
  clearHeightmap();
  landHeightCell(10, 10) = 5.0f;  // (10.5, 10.5) rounds to (10, 10), ties to even
  addCrater(heightMap, 10.5f, 10.5f, 0.4f, 1.0f);
  // with a mean of 5 the bowl lies above the three zero cells: they stay
  EXPECT_EQ(landHeightCell(11, 10), 0.0f);
  EXPECT_EQ(landHeightCell(10, 11), 0.0f);
  EXPECT_EQ(landHeightCell(11, 11), 0.0f);
  EXPECT_LT(landHeightCell(10, 10), 5.0f);
  EXPECT_GT(landHeightCell(10, 10), 4.0f);
}

TEST(Buildings, TemplatesAreWellFormed) {
  const int sizes[4][2] = {{18, 18}, {4, 4}, {4, 10}, {10, 4}};
  for (int k = 0; k < BUILDING_TEMPLATE_COUNT; k++) {
    const BuildingTemplate& t = buildingTemplates[k];
    EXPECT_EQ(t.w, sizes[k][0]);
    EXPECT_EQ(t.h, sizes[k][1]);
    EXPECT_EQ(t.scale, 6.75f);
    ASSERT_EQ(strlen(t.heights), (size_t)((t.w + 1) * (t.h + 1)));
    ASSERT_EQ(strlen(t.pieces), (size_t)(t.w * t.h));
    ASSERT_EQ(strlen(t.orients), (size_t)(t.w * t.h));
    for (int r = 0; r <= t.h; r++)
      for (int i = 0; i <= t.w; i++) ASSERT_GE(t.heightAt(i, r), 0.0f);
    for (int r = 0; r < t.h; r++)
      for (int i = 0; i < t.w; i++) {
        ASSERT_GE(t.pieceAt(i, r), -1);
        ASSERT_LE(t.pieceAt(i, r), 25);
        ASSERT_GE(t.orientAt(i, r), 0);
        ASSERT_LE(t.orientAt(i, r), 7);
      }
  }
  // row 0 of the strings is the highest z row of the footprint
  const BuildingTemplate& castle = buildingTemplates[0];
  EXPECT_EQ(castle.pieceAt(0, 17), 'b' - 'a');
  EXPECT_EQ(castle.orientAt(0, 17), 5);
  EXPECT_EQ(castle.pieceAt(4, 17), -1);
  EXPECT_EQ(castle.orientAt(3, 0), 3);
  EXPECT_EQ(castle.heightAt(2, 16), 6.75f);  // the digit 9
  EXPECT_EQ(castle.heightAt(1, 16), 6.0f);   // the digit 8
}

TEST(Buildings, VariantPicksTheTemplate) {
  struct Case {
    int variant, tpl;
  } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}, {3, 1}, {0xFFFF, 1}, {-2, 3}, {INT_MIN, 3}, {INT_MAX, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(&buildingTemplateFor(c.variant), &buildingTemplates[c.tpl]) << c.variant;
}

TEST(Buildings, OriginWrapsAnyThirtyTwoBitCoordinate) {
  const BuildingTemplate& castle = buildingTemplates[0];
  struct Case {
    int v, origin;
  } cases[] = {{0, 247}, {9, 0}, {-1, 246}, {INT_MIN, 247}, {INT_MAX, 246}, {(int)0xDEADBEEFu, 0xEF - 9}};
  for (const Case& c : cases) {
    int x0, z0;
    buildingOrigin(castle, c.v, c.v, x0, z0);
    EXPECT_EQ(x0, c.origin) << c.v;
    EXPECT_EQ(z0, c.origin) << c.v;
  }
  int x0, z0;
  buildingOrigin(buildingTemplates[2], INT_MIN, INT_MIN, x0, z0);  // 4 x 10: halves 2 and 5
  EXPECT_EQ(x0, 254);
  EXPECT_EQ(z0, 251);
}

TEST(Buildings, CastleStampedAtTheOriginAcrossBothSeams) {
  clearHeightmap();
  placeBuilding(0, 0, -1, heightMap, false);  // footprint from (247, 247) over the seams
  struct Cell {
    int x, z, piece, orient;
  } cells[] = {
      {247, 8, 'b' - 'a', 5},  // (0, 17): top-left corner of the strings
      {8, 8, 'b' - 'a', 6},    // (17, 17)
      {250, 247, 'b' - 'a', 3},  // (3, 0)
      {0, 0, 'a' - 'a', 6},    // (9, 9): lands exactly on cell (0, 0)
      {255, 0, 'a' - 'a', 5},  // (8, 9)
      {1, 255, 'c' - 'a', 3},  // (10, 8)
  };
  for (const Cell& c : cells) {
    const SurfaceTile& t = tileMap[cellIndex(c.x, c.z)];
    EXPECT_TRUE(t.isBuildingTile()) << c.x << "," << c.z;
    EXPECT_EQ(t.pieceIndex(), (uint32_t)c.piece) << c.x << "," << c.z;
    EXPECT_EQ(t.pieceOrientation(), (uint32_t)c.orient) << c.x << "," << c.z;
    EXPECT_EQ(t.overlayKind(), 0u);
    EXPECT_EQ(t.color, 0xFF808080u);  // colour kept
  }
  // '.' cells are untouched, and nothing outside the footprint changed
  EXPECT_EQ(tileMap[cellIndex(251, 8)].flags, 1u);
  EXPECT_EQ(tileMap[cellIndex(246, 0)].flags, 1u);
  EXPECT_EQ(tileMap[cellIndex(9, 0)].flags, 1u);  // column 18 is grid only
  int buildingTiles = 0;
  for (const SurfaceTile& t : tileMap) buildingTiles += t.isBuildingTile();
  int pieces = 0;
  for (const char* p = buildingTemplates[0].pieces; *p; p++) pieces += *p != '.';
  EXPECT_EQ(buildingTiles, pieces);
  // heights: the levelled ground (0) plus the template relief at the grid points
  EXPECT_EQ(landHeightCell(249, 7), 6.75f);  // (2, 16), digit 9
  EXPECT_EQ(landHeightCell(9, 9), 0.0f);     // (18, 18), the border
  EXPECT_EQ(landHeightCell(0, 0), 6.75f);    // (9, 9): the inner tower's 9
  EXPECT_EQ(landHeightCell(0, 1), 6.0f);     // (9, 10): an 8
}

TEST(Buildings, LevelsToTheMeanAndRestampingWithKeptVolumeChangesNothing) {
  clearHeightmap();
  fillRandomRelief(23, 4.0f);
  // the mean of the house's 5 x 5 grid points around (100, 60): origin (98, 58)
  double sum = 0;
  for (int r = 0; r <= 4; r++)
    for (int i = 0; i <= 4; i++) sum += landHeightCell(98 + i, 58 + r);
  const float mean = (float)(sum / 25);
  placeBuilding(100, 60, 0, heightMap, false);
  EXPECT_EQ(landHeightCell(98, 58), mean);
  EXPECT_EQ(landHeightCell(100, 60), mean + 6.75f);  // the centre digit 9
  EXPECT_EQ(tileMap[cellIndex(98, 58)].pieceIndex(), (uint32_t)('b' - 'a'));

  placeBuilding(3, 250, -1, heightMap, false);
  std::vector<float> once(heightMap, heightMap + HMAP_CELLS);
  for (int k = 0; k < 5; k++) placeBuilding(3, 250, -1, heightMap, true);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_NEAR(heightMap[i], once[i], 2e-5f) << i;
  // without keeping the volume the stamp grows each time
  placeBuilding(3, 250, -1, heightMap, false);
  EXPECT_GT(landHeightCell(3, 250), once[cellIndex(3, 250)] + 1.0f);
}
