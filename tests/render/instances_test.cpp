// The instanced batches on llvmpipe with the generated models and their shaders: one draw per
// buffer's worth of records, nothing bound or drawn for empty batches.
#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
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

namespace {

// A tower corner seen from straight above, its cell filling the target: the turret block on its
// outer corner is lighter than the wall top and shows in the corner the orientation bits name.
TEST_F(Instances, OrientationBitsPutTheTowerCornersTurretInTheirCorner) {
  Texture* target = new_screen_texture();
  set_render_texture(target, 0, true);
  set_z_test(true);
  set_z_write(true);
  // World x 10..11 across the target, z 20..21 up it, higher y nearer.
  const float vp[4][4] = {{2, 0, 0, 0}, {0, 0, -0.01f, 0}, {0, 2, 0, 0}, {-21, -41, 0.5f, 1}};
  set_vs_consts(0, &vp[0][0], 4);
  const float cam[4] = {10.5f, 50, 20.5f, 1};
  set_vs_consts(4, cam, 1);
  float sky[13][4] = {};
  sky[0][1] = 1;  // the sun straight above
  for (int i = 1; i < 13; ++i) sky[i][0] = sky[i][1] = sky[i][2] = 0.5f;
  set_vs_consts(30, &sky[0][0], 13);
  struct Case {
    int orientation;
    float x, z;  // where the turret stands, in the cell
  } cases[] = {{0, 0.15f, 0.15f}, {3, 0.85f, 0.15f}, {6, 0.85f, 0.85f}, {5, 0.15f, 0.85f}, {2, 0.85f, 0.15f},
               {4, 0.15f, 0.85f}};
  for (const Case& c : cases) {
    clear_all(0xFF000000u);
    addBuildingInstance(buildingPieceRenders[1], 10, 20, c.orientation, 0, 0, 0, 0);
    renderAllInstances();
    int w, h;
    const std::vector<uint32_t> px = readArgb(target, &w, &h);
    ASSERT_EQ(px.size(), (size_t)w * h);
    auto at = [&](float x, float z) { return green(px[(size_t)((1 - z) * h) * w + (size_t)(x * w)]); };
    const int turret = at(c.x, c.z);
    EXPECT_GT(at(0.5f, 0.5f), 20) << "the top is drawn and lit";
    EXPECT_GT(turret, at(0.5f, 0.5f)) << "orientation " << c.orientation;
    EXPECT_GT(turret, at(1 - c.x, 1 - c.z)) << "orientation " << c.orientation;
  }
  set_back_buffer();
  free_texture(target);
}

}  // namespace
