// The flow erosion as shader passes on llvmpipe against the processor form, and its failures.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/d3d_device.h"
#include "render/hmErosionGpu.h"
#include "terrain/hmErosion.h"
#include "terrain/hmWorld.h"
#include "tests/render/renderTestSupport.h"

namespace {

class ErosionGpu : public RenderTest {
 protected:
  std::vector<float> start;
  void SetUp() override {
    RenderTest::SetUp();
    flatWorld(0.0f, 0xff808080u);
    // Two hills on a tilted plane: slopes in every direction, a pit between them.
    for (int z = 0; z < HMAP_SIZE; ++z)
      for (int x = 0; x < HMAP_SIZE; ++x) {
        const float a = (float)((x - 100) * (x - 100) + (z - 120) * (z - 120)) / 400.0f;
        const float b = (float)((x - 150) * (x - 150) + (z - 130) * (z - 130)) / 250.0f;
        heightMap[cellIndex(x, z)] = 10.0f * std::exp(-a) + 6.0f * std::exp(-b) + 0.01f * (float)x;
      }
    // Ten units of rock (type 2) under every cell, so removals always find material.
    for (LayerStack& l : layerMap) {
      l = LayerStack{};
      l.pushLayer(2, 1000);
    }
    start.assign(heightMap, heightMap + HMAP_CELLS);
    startLayers.assign(layerMap, layerMap + HMAP_CELLS);
    erosionGpuFailPass = erosionGpuFailReadBack = -1;
  }
  void TearDown() override { erosionGpuFailPass = erosionGpuFailReadBack = -1; }
  bool unchanged() const {
    return memcmp(start.data(), heightMap, sizeof(heightMap)) == 0 &&
           memcmp(startLayers.data(), layerMap, sizeof(layerMap)) == 0;
  }
  std::vector<LayerStack> startLayers;
};

uint32_t stackDepth(const LayerStack& l) {
  uint32_t d = l.snow;
  for (uint16_t t : l.thickness) d += t;
  return d;
}

TEST_F(ErosionGpu, FollowsTheProcessorForm) {
  const unsigned iterations = 6;
  erodeFlowCpu(iterations, LT_NONE);
  const std::vector<float> cpu(heightMap, heightMap + HMAP_CELLS);
  memcpy(heightMap, start.data(), sizeof(heightMap));
  ASSERT_TRUE(erodeFlowGpu(iterations, LT_NONE, 0));

  // The GPU form keeps 0.9975 of the water per pass where the processor keeps 0.999 (with
  // 0.999 both agree within 0.02), and rounds in its own order: within 6 % of the largest change.
  double maxChange = 0.0, maxDiff = 0.0;
  int changed = 0;
  for (int i = 0; i < HMAP_CELLS; ++i) {
    maxChange = std::max(maxChange, (double)std::fabs(cpu[i] - start[i]));
    maxDiff = std::max(maxDiff, (double)std::fabs(cpu[i] - heightMap[i]));
    changed += heightMap[i] != start[i] ? 1 : 0;
  }
  ASSERT_GT(maxChange, 0.01) << "the map erodes";
  EXPECT_GT(changed, HMAP_CELLS / 10);
  EXPECT_LT(maxDiff, 0.06 * maxChange) << "largest change " << maxChange;
}

// With a layer type the totals come back too: every cell's stack grows by its deposit and
// shrinks by its removal in hundredths, so its depth follows its height change, and the cells
// that rose carry the type on top (snow in the snow depth).
TEST_F(ErosionGpu, RecordsTheMaterialInTheLayerStacks) {
  for (int type : {5, LT_SNOW}) {
    SCOPED_TRACE(type);
    memcpy(heightMap, start.data(), sizeof(heightMap));
    memcpy(layerMap, startLayers.data(), sizeof(layerMap));
    ASSERT_TRUE(erodeFlowGpu(30, type, 10));
    int rose = 0, fell = 0, off = 0, untyped = 0;
    double maxRise = 0.0;
    for (int i = 0; i < HMAP_CELLS; ++i) {
      const double dh = (double)heightMap[i] - start[i];
      const double dd = (double)stackDepth(layerMap[i]) - stackDepth(startLayers[i]);
      // Two truncations to hundredths (removal and deposit).
      if (std::fabs(dd - 100.0 * dh) > 2.01) ++off;
      maxRise = std::max(maxRise, dh);
      if (dh > 0.05) {
        ++rose;
        const LayerStack& l = layerMap[i];
        if (type == LT_SNOW ? l.snow == 0 : l.layerType(0) != type || l.thickness[1] == 0) ++untyped;
      }
      if (dh < -0.05) ++fell;
    }
    EXPECT_GT(rose, 100) << "largest rise " << maxRise;
    EXPECT_GT(fell, 100);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(untyped, 0);
  }
}

TEST_F(ErosionGpu, AFailureLeavesTheMapUnchanged) {
  erosionGpuFailPass = 3;
  EXPECT_FALSE(erodeFlowGpu(5, LT_NONE, 2));
  EXPECT_TRUE(unchanged());
  erosionGpuFailPass = -1;

  // Inside a frame's scene the passes cannot begin theirs.
  ASSERT_EQ(d3d->BeginScene(), D3D_OK);
  EXPECT_FALSE(erodeFlowGpu(2, LT_NONE, 0));
  d3d->EndScene();
  EXPECT_TRUE(unchanged());

  // A failed read-back of the state, or of the totals after the state came back.
  for (auto [layerType, readBack] : {std::pair{LT_NONE, 0}, {5, 0}, {5, 1}}) {
    SCOPED_TRACE(readBack);
    erosionGpuFailReadBack = readBack;
    EXPECT_FALSE(erodeFlowGpu(3, layerType, 1));
    EXPECT_TRUE(unchanged());
  }
  erosionGpuFailReadBack = -1;

  // And afterwards it runs again.
  EXPECT_TRUE(erodeFlowGpu(2, LT_NONE, 1));
  EXPECT_FALSE(unchanged());
}

}  // namespace
