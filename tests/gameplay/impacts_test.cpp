// The disc edits of impacts and the water source objects.
#include <cmath>
#include <set>

#include "gameplay/impacts.h"
#include "gameplayTestSupport.h"
#include "terrain/hmWorld.h"

namespace {

class ImpactsTest : public GameplayTest {};

TEST_F(ImpactsTest, BurningADryCellBlendsTheOverlayTowardsDarkGreyAndScorchesNearTheCentre) {
  burnGround(Vec4(50, 0, 50, 1), 2);
  const SurfaceTile& c = tileMap[cellIndex(50, 50)];
  EXPECT_EQ(c.overlay, 0xFF1A1A1Au);  // 0.1 * 255 = 25.5 rounds to 26
  EXPECT_EQ(c.overlayKind(), 2u);
  EXPECT_EQ(c.color, 0xFF808080u);  // the colour itself is kept
  // d^2 = 2: w = 0.5, still scorched; d^2 = 1: w = 0.75.
  EXPECT_EQ(tileMap[cellIndex(51, 51)].overlayKind(), 2u);
  EXPECT_EQ(tileMap[cellIndex(51, 50)].overlayKind(), 2u);
  // Exactly at the radius nothing happens.
  EXPECT_EQ(tileMap[cellIndex(48, 50)].overlay, 0u);
  EXPECT_EQ(tileMap[cellIndex(52, 50)].overlay, 0u);
  // d^2 = 3.24 at an off-grid centre gives w < 0.5: a weaker blend that keeps its kind.
  flatWorld(0);
  burnGround(Vec4(50.2f, 0, 50, 1), 2);
  const SurfaceTile& far = tileMap[cellIndex(52, 50)];
  EXPECT_NE(far.overlay, 0u);
  EXPECT_LT(far.overlay >> 24, 255u);
  EXPECT_EQ(far.overlayKind(), 0u);
}

TEST_F(ImpactsTest, BurningWaterBoilsItOffWithoutGoingNegative) {
  setWater(50, 50, 1.0f);
  setWater(51, 50, 5.0f);
  burnGround(Vec4(50, 0, 50, 1), 2);
  EXPECT_EQ(waterMap[cellIndex(50, 50)].depth, 0.0f);  // 1 - 2, not below 0
  EXPECT_NEAR(waterMap[cellIndex(51, 50)].depth, 5.0f - std::sqrt(3.0f), 1e-6);
  EXPECT_EQ(tileMap[cellIndex(50, 50)].overlay, 0u);
}

TEST_F(ImpactsTest, AWaterGlobeIsAHemisphere) {
  addWaterSphere(Vec4(50, 0, 50, 1), 5);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(50, 50)].depth, 5.0f);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(53, 54)].depth, 0.0f);  // d = 5 exactly
  EXPECT_FLOAT_EQ(waterMap[cellIndex(53, 50)].depth, 4.0f);
}

TEST_F(ImpactsTest, RaiseTargetIsAParaboloidOnTheTargetOnly) {
  raiseTarget(Vec4(100, 0, 100, 1), 10, 0.5f);
  EXPECT_EQ(targetHeightMap[cellIndex(100, 100)], 5.0f);
  EXPECT_FLOAT_EQ(targetHeightMap[cellIndex(105, 100)], 3.75f);
  EXPECT_EQ(targetHeightMap[cellIndex(110, 100)], 0.0f);
  EXPECT_EQ(targetHeightMap[cellIndex(106, 108)], 0.0f);  // d = 10
  EXPECT_EQ(heightMap[cellIndex(100, 100)], 0.0f);
  raiseTarget(Vec4(100, 0, 100, 1), 10, -0.5f);
  EXPECT_EQ(targetHeightMap[cellIndex(100, 100)], 0.0f);
}

TEST_F(ImpactsTest, ADrainingDiscNeverLeavesNegativeWater) {
  setWater(40, 40, 0.1f);
  addWaterDisc(Vec4(40, 0, 40, 1), 3, -5.0f);
  EXPECT_EQ(waterMap[cellIndex(40, 40)].depth, 0.0f);
  EXPECT_EQ(waterMap[cellIndex(41, 40)].depth, 0.0f);
  addWaterDisc(Vec4(40, 0, 40, 1), 3, 0.9f);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(40, 40)].depth, 0.9f);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(41, 40)].depth, 0.8f);
}

TEST_F(ImpactsTest, ADiscWrapsAcrossTheSeamAndTouchesEachCellOnce) {
  // Radius 3 around x = 1: cell x = -1 is 255 (x = -2, 254, lies exactly on the rim).
  addWaterSphere(Vec4(1, 0, 0, 1), 3);
  std::set<int> wet;
  for (int i = 0; i < HMAP_CELLS; i++) {
    if (waterMap[i].depth > 0) wet.insert(i);
  }
  int inside = 0;
  for (int z = -3; z <= 3; z++) {
    for (int x = -2; x <= 4; x++) {
      const float d2 = (float)((x - 1) * (x - 1) + z * z);
      if (d2 < 9) {
        inside++;
        EXPECT_NEAR(waterMap[cellIndex(x, z)].depth, std::sqrt(9 - d2), 1e-5) << x << "," << z;
      }
    }
  }
  EXPECT_EQ((int)wet.size(), inside);
  EXPECT_GT(waterMap[cellIndex(255, 0)].depth, 0.0f);
  EXPECT_EQ(waterMap[cellIndex(254, 0)].depth, 0.0f);
  EXPECT_GT(waterMap[cellIndex(1, 254)].depth, 0.0f);
}

TEST_F(ImpactsTest, SourcesMergeSinksCancelThemAndFarOnesStandAlone) {
  WaterSource* a = addWaterSource(Vec4(50, 0, 50, 1), 3, 5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(addWaterSource(Vec4(52, 0, 50, 1), 3, 5), a);  // two close together: one of 10
  EXPECT_EQ(a->rate, 10.0f);
  EXPECT_VEC3_NEAR(a->position(), 50, 0, 50, 0);  // position and radius stay
  EXPECT_EQ(WaterSource::instances.size(), 1);
  // 6 or more units away: a sink of its own.
  WaterSource* s = addWaterSource(Vec4(56, 0, 50, 1), 3, -5);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, a);
  EXPECT_EQ(s->rate, -5.0f);
  // Less than 6 units: the nearest wins; a rate of exactly 0 destroys it.
  EXPECT_EQ(addWaterSource(Vec4(51, 0, 50, 1), 3, -5), a);
  EXPECT_EQ(addWaterSource(Vec4(51, 0, 50, 1), 3, -5), nullptr);
  EXPECT_EQ(a->deleted, 1);
  EXPECT_EQ(WaterSource::instances.size(), 2);  // until the purge
}

TEST_F(ImpactsTest, AMissileNeverMergesIntoASourceAlreadyMarked) {
  WaterSource* a = addWaterSource(Vec4(50, 0, 50, 1), 3, 5);
  EXPECT_EQ(addWaterSource(Vec4(50, 0, 50, 1), 3, -5), nullptr);  // cancelled, marked
  // A second source landing on the spot in the same step gets a living source of its own
  // instead of vanishing into the marked one.
  WaterSource* b = addWaterSource(Vec4(50, 0, 50, 1), 3, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->rate, 5.0f);
  purgeDeadObjects();
  ASSERT_EQ(WaterSource::instances.size(), 1);
  EXPECT_EQ(WaterSource::instances[0], b);
}

TEST_F(ImpactsTest, ASourceWatersItsDiscEveryStepAndRidesTheSurface) {
  flatWorld(2.0f);
  WaterSource* s = addWaterSource(Vec4(80, 0, 80, 1), 3, 5);
  updateObjects(0.05f);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(80, 80)].depth, 0.25f);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(81, 80)].depth, 0.25f * (1 - 1.0f / 9));
  EXPECT_FLOAT_EQ(s->position().y(), 2.25f);  // land 2 plus the water just added
  updateObjects(0.05f);
  EXPECT_FLOAT_EQ(waterMap[cellIndex(80, 80)].depth, 0.5f);
  Vec4 q;
  EXPECT_FLOAT_EQ(s->interpPos(&q, 0.0f)->y(), 2.25f);
}

TEST_F(ImpactsTest, ASourcesMarkerIsSizedByTheCubeRootOfItsRate) {
  testCameraPos = Vec4(80, 0, 80, 1);
  addWaterSource(Vec4(80, 0, 80, 1), 3, 5);
  addWaterSource(Vec4(120, 0, 80, 1), 3, -5);
  renderObjectsDebug(0.0f);
  ASSERT_EQ(rec.solidBoxes.size(), 2u);
  ASSERT_EQ(rec.boxes.size(), 2u);
  const float size = std::pow(5.0f, 0.33333f);  // about 1.71
  EXPECT_NEAR(size, 1.71f, 0.01f);
  EXPECT_EQ(rec.solidBoxes[0].color, 0xFF2299FFu);
  EXPECT_NEAR(rec.solidBoxes[0].margin, 0.171f, 0.001f);  // post about 0.17 thick each side
  EXPECT_VEC3_NEAR(rec.solidBoxes[0].a, 80, 0, 80, 1e-5);
  EXPECT_VEC3_NEAR(rec.solidBoxes[0].b, 80, 2.5f * size, 80, 1e-5);
  EXPECT_VEC3_NEAR(rec.boxes[0].centre, 80, 2.5f * size, 80, 1e-5);  // about 4.27 up
  EXPECT_NEAR(rec.boxes[0].halfSize, 0.855f, 0.001f);
  EXPECT_EQ(rec.boxes[1].color, 0xFF000000u);  // a sink is black
}

}  // namespace
