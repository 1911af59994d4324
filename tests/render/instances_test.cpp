// The instanced batches on llvmpipe with the generated models and their shaders: one draw per
// buffer's worth of records, nothing bound or drawn for empty batches.
#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "game/settings.h"
#include "gameplay/renderInst.h"
#include "platform/d3d9/d3d9.h"
#include "tests/render/renderTestSupport.h"

namespace {

class Instances : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    static bool loaded = false;
    if (!loaded) {
      gfxQuality = 0;
      loadInstanceMeshes();
      loaded = true;
    }
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    d3d9ResetCounters(d3d);
  }
  void TearDown() override { d3d->EndScene(); }
  static void addBuildings(int n) {
    for (int i = 0; i < n; ++i) addBuildingInstance(buildingPieceRenders[4], i % 40, i / 40, i & 7, 1, 2, 3, 4);
  }
};

TEST_F(Instances, AnEmptyFrameBindsAndDrawsNothing) {
  renderAllInstances();
  const D3D9Counters c = d3d9GetCounters(d3d);
  EXPECT_EQ(c.draws, 0u);
  EXPECT_EQ(c.programSwitches, 0u);
  EXPECT_EQ(c.textureBinds, 0u);
  EXPECT_EQ(c.uploads, 0u);
}

TEST_F(Instances, OneDrawPerBufferOfRecords) {
  struct Case {
    const char* what;
    int records;
    uint64_t draws;
  } cases[] = {{"stones", 146, 2}, {"buildings", 170, 1}, {"buildings", 171, 2}};
  for (const Case& c : cases) {
    d3d9ResetCounters(d3d);
    if (c.what[0] == 's') {
      for (int i = 0; i < c.records; ++i)
        addSimpleInstanceQuat(&stone1Render, Vec4(float(i), 1, 2, 1), Vec4(0, 0, 0, 1), 1.0f, ArgbColor(0xFF808080u));
    } else {
      addBuildings(c.records);
    }
    renderAllInstances();
    EXPECT_EQ(d3d9GetCounters(d3d).draws, c.draws) << c.records << " " << c.what;
    EXPECT_TRUE(stone1Render.records.empty());
    EXPECT_TRUE(buildingPieceRenders[4]->records.empty());
  }
}

TEST_F(Instances, EveryBatchDrawsItsOwnRecords) {
  const Vec4 rows[4] = {Vec4(0, 0, 0, 0), Vec4(1, 0, 0, 0), Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0)};
  addSimpleInstance(&wyvernHeadRender, Mat4::identity(), ArgbColor(0xFFFF0000u));
  addSimpleInstance(&wyvernTailRender, Mat4::identity(), ArgbColor(0xFF0000FFu));
  addSplineInstance(&wyvernBodyRender, rows, Vec4(1, 0, 0, 0), Vec4(1, 0, 0, 0), ArgbColor(0xFF00FF00u),
                    ArgbColor(0xFF00FF00u));
  for (int p = 0; p < BUILDING_PIECE_COUNT; ++p) addBuildingInstance(buildingPieceRenders[p], p, 0, p & 7, 0, 0, 1, 1);
  renderAllInstances();
  EXPECT_EQ(d3d9GetCounters(d3d).draws, 3u + BUILDING_PIECE_COUNT);
}

}  // namespace
