// Foam advection on the processor: the foam and the foam texture coordinates carried along the
// water's flow, and the periodic renewal of the coordinate layers.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/gameRnd.h"
#include "game/settings.h"
#include "game/update_step.h"
#include "render/hmRender.h"
#include "terrain/hmWorld.h"

namespace {

class Foam : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < HMAP_CELLS; ++i) waterMap[i] = prevWaterMap[i] = WaterCell{1.0f, 0, 0, 0};
    resetFoam();
    cameraMatrix = Mat4::identity();
  }
};

TEST_F(Foam, StillWaterKeepsCoordinatesAndAveragesTheFoam) {
  gfxQuality = 1;
  for (int i = 0; i < HMAP_CELLS; ++i) {
    prevWaterMap[i].foam = (float)(i % 7) / 7.0f;
    waterMap[i].foam = 0.5f;
  }
  terrainDirty = 0;
  advectFoam(0.05f);
  EXPECT_EQ(terrainDirty, 1);
  EXPECT_EQ(foamCoordBuffer, 1);
  for (int i : {0, 255, 256 * 100 + 17, HMAP_CELLS - 1}) {
    EXPECT_FLOAT_EQ(waterMap[i].foam, ((float)(i % 7) / 7.0f + 0.5f) * 0.5f) << i;
    alignas(16) float c[4];
    foamCoords[1][i].store(c);
    const float x = (float)(i & 255), z = (float)(i >> 8);
    EXPECT_FLOAT_EQ(c[0], x);
    EXPECT_FLOAT_EQ(c[1], z);
    EXPECT_FLOAT_EQ(c[2], z);
    EXPECT_FLOAT_EQ(c[3], x);
  }
}

TEST_F(Foam, FlowCarriesFoamAndTracesBackAcrossTheMapEdge) {
  gfxQuality = 0;
  // Everything flows towards +x at 20 cells a second: one cell per 0.05 s step.
  for (int i = 0; i < HMAP_CELLS; ++i) waterMap[i].vx = 20.0f;
  prevWaterMap[cellIndex(255, 9)].foam = 1.0f;  // upstream of (0, 9) across the edge
  prevWaterMap[cellIndex(40, 9)].foam = 0.8f;
  const int step = foamStep;
  advectFoam(0.05f);
  EXPECT_NEAR(waterMap[cellIndex(0, 9)].foam, 0.5f, 1e-5f);
  EXPECT_NEAR(waterMap[cellIndex(41, 9)].foam, 0.4f, 1e-5f);
  EXPECT_NEAR(waterMap[cellIndex(40, 9)].foam, 0.0f, 1e-5f);
  EXPECT_EQ(foamStep, step) << "quality low runs no layer clock";
}

TEST_F(Foam, LayersRenewEveryTwentyStepsFromThreeDraws) {
  gfxQuality = 1;
  cameraMatrix.rows[3] = Vec4(300.2f, 5.0f, -10.7f, 1.0f);  // cell (300, -11)
  for (int s = 1; s < 20; ++s) advectFoam(0.05f);
  EXPECT_EQ(foamStep, 19);
  Random expect = gameRnd;
  const Random before = gameRnd;
  advectFoam(0.05f);
  EXPECT_EQ(foamStep, 20);
  const float theta = expect.nextFloat() * 6.2831855f;
  const float ou = 256.0f * expect.nextFloat(), ov = 256.0f * expect.nextFloat();
  EXPECT_EQ(gameRnd.state, expect.state) << "exactly three draws";
  EXPECT_NE(gameRnd.state, before.state);
  // The camera's own cell is at (128, 128) of the renewed layer A; layer B kept its value.
  alignas(16) float c[4];
  foamCoords[foamCoordBuffer][cellIndex(300, -11)].store(c);
  EXPECT_NEAR(c[0], 128.0f * std::cos(theta) + 128.0f * std::sin(theta) + ou, 1e-3f);
  EXPECT_NEAR(c[1], 128.0f * std::cos(theta) - 128.0f * std::sin(theta) + ov, 1e-3f);
  EXPECT_FLOAT_EQ(c[2], (float)(cellIndex(300, -11) >> 8));
  for (int s = 0; s < 20; ++s) advectFoam(0.05f);
  EXPECT_EQ(foamStep, 0) << "layer B renewed at 40";
}

}  // namespace
