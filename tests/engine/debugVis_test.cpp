// Debug shapes drawn on llvmpipe with the game's debug_vis.sh, and the batch's rules.
#include "engine/debugVis.h"

#include "engine/d3d_shaders.h"
#include "tests/engine/draw_test_support.h"

using namespace drawtest;

namespace {

class DebugVis : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    if (HasFatalFailure()) return;
    initDebugVis();
    clear_color(0xff000000);
    set_z_test(false);  // the back buffer has no depth surface here
    // World x, y are back-buffer pixels from the bottom-left corner.
    const float viewProj[16] = {2.0f / kW, 0, 0, 0, 0, 2.0f / kH, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1};
    set_vs_consts(0, viewProj, 4);
  }
  void TearDown() override {
    shutdownDebugVis();
    DrawTest::TearDown();
  }
};

TEST_F(DebugVis, BoxAndLinePixels) {
  debugVisBegin();
  // Edges a quarter pixel off the pixel centres, so the rule of ties does not matter: D3D9's
  // centre of column i is x = i, of bottom-up row k is y = k + 1.
  debugVisBox(Vec4(100.25f, 80.25f, 0.3f, 1), 10.0f, 0xffff0000);
  debugVisLine(Vec4(20, 150, 0, 1), Vec4(60, 150, 0, 1), 0xff00ff00);
  debugVisCross(Vec4(200, 150, 0, 1), 20.0f, 0xff0000ff);
  debugVisEnd();
  DWORD cull = 0;
  d3d->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
  EXPECT_EQ(debugVisDrawCalls(), 2) << "the box's triangles, then all lines";

  const Picture pic = readBackBuffer();
  for (int k = 60; k < 100; ++k)
    for (int i = 80; i < 120; ++i) {
      const bool inside = i >= 91 && i <= 110 && k >= 70 && k <= 89;
      ASSERT_EQ(pic.at(i, k) & 0xffffff, inside ? 0xff0000u : 0u) << i << "," << k;
    }
  // The line lies on one row for its whole length, the cross's arms on one row and one column.
  auto litRows = [&](int x, uint32_t colour) {
    std::vector<int> rows;
    for (int k = 140; k < 160; ++k)
      if ((pic.at(x, k) & 0xffffff) == colour) rows.push_back(k);
    return rows;
  };
  const std::vector<int> row = litRows(21, 0x00ff00);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_NEAR(row[0], 149, 1);
  for (int x = 22; x < 59; ++x) EXPECT_EQ(litRows(x, 0x00ff00), row) << x;
  EXPECT_TRUE(litRows(61, 0x00ff00).empty());
  EXPECT_EQ(litRows(185, 0x0000ff).size(), 1u);
  int columnPixels = 0;
  for (int k = 120; k < 180; ++k) columnPixels += (pic.at(200, k) & 0xffffff) == 0x0000ff;
  EXPECT_NEAR(columnPixels, 40, 1);
}

TEST_F(DebugVis, BatchesDrawWhenFullOrWhenTheKindChanges) {
  const Vec4 p(1, 1, 0, 1);
  debugVisBegin();
  debugVisEnd();
  EXPECT_EQ(debugVisDrawCalls(), 0);

  debugVisBegin();
  for (int i = 0; i < 1365; ++i) debugVisTriangle(p, p, p, 0xffffffff);
  EXPECT_EQ(debugVisDrawCalls(), 0);
  debugVisTriangle(p, p, p, 0xffffffff);  // the 1366th
  EXPECT_EQ(debugVisDrawCalls(), 1);
  EXPECT_EQ(debugVisPending(), 1);
  debugVisLine(p, p, 0xffffffff);  // a kind change draws the one pending triangle
  EXPECT_EQ(debugVisDrawCalls(), 2);
  for (int i = 1; i < 2048; ++i) debugVisLine(p, p, 0xffffffff);
  EXPECT_EQ(debugVisDrawCalls(), 2);
  debugVisLine(p, p, 0xffffffff);  // the 2049th
  EXPECT_EQ(debugVisDrawCalls(), 3);
  debugVisFlush(false);
  EXPECT_EQ(debugVisDrawCalls(), 4);
  debugVisFlush(false);
  EXPECT_EQ(debugVisDrawCalls(), 4) << "nothing pending";
  debugVisWireBox(Vec4(0, 0, 0, 1), Vec4(1, 1, 1, 1), 0xffffffff);
  EXPECT_EQ(debugVisPending(), 12);
  debugVisSolidBox(Vec4(0, 0, 0, 1), Vec4(1, 1, 1, 1), 0xffffffff, 0);
  EXPECT_EQ(debugVisPending(), 12);
  debugVisEnd();
  EXPECT_EQ(debugVisDrawCalls(), 6);
}

TEST_F(DebugVis, MisuseIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Vec4 p(0, 0, 0, 1);
  EXPECT_EXIT({ debugVisBegin(); debugVisBegin(); }, testing::ExitedWithCode(100), "ASSERT\\(!vbPtr\\)");
  EXPECT_EXIT(debugVisLine(p, p, 0u), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(debugVisBox(p, 1, 0u), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(debugVisFlush(true), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(debugVisEnd(), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
}

}  // namespace
