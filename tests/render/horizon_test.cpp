// The far horizon ring's fixed quads and per-frame vertices, and the water's foam-layer
// cross-fade weight: processor side only.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "render/hmRender.h"
#include "terrain/hmWorld.h"

namespace {

constexpr int G = HORIZON_GRID;

// Quads (row, column) of the index list, each checked for its two triangles.
std::set<std::pair<int, int>> horizonQuads(int* count) {
  std::vector<uint16_t> ib(HORIZON_IB_INDICES + 6, 0xffff);
  *count = fillHorizonIndices(ib.data());
  EXPECT_LE(*count * 6, HORIZON_IB_INDICES);
  EXPECT_EQ(ib[*count * 6], 0xffff) << "writes past its quads";
  std::set<std::pair<int, int>> quads;
  for (int q = 0; q < *count; ++q) {
    const uint16_t* t = &ib[q * 6];
    const int a = t[0];
    EXPECT_EQ(t[1], a + G);
    EXPECT_EQ(t[2], a + 1);
    EXPECT_EQ(t[3], a + 1);
    EXPECT_EQ(t[4], a + G);
    EXPECT_EQ(t[5], a + G + 1);
    EXPECT_LT(a % G, G - 1) << "a quad may not wrap to the next row";
    EXPECT_LT(a + G + 1, G * G);
    quads.insert({a / G, a % G});
  }
  EXPECT_EQ((int)quads.size(), *count) << "each quad once";
  return quads;
}

TEST(Horizon, RingLeavesAHoleThatTheLandCircleCovers) {
  int count = 0;
  const auto quads = horizonQuads(&count);
  // Around the centre row (m = 2r - 191 = -1): columns 65..126 are the hole, 64 and 127 the ring.
  const struct {
    int r, s;
    bool drawn;
  } cases[] = {{0, 0, true},    {190, 190, true}, {0, 190, true},  {95, 95, false}, {95, 64, true},
               {95, 65, false}, {95, 126, false}, {95, 127, true}, {64, 95, true},  {65, 95, false},
               {74, 74, false}, {73, 73, true}};
  for (const auto& c : cases) EXPECT_EQ(quads.count({c.r, c.s}) == 1, c.drawn) << c.r << "," << c.s;

  int holes = 0;
  for (int r = 0; r < G - 1; ++r) {
    for (int s = 0; s < G - 1; ++s) {
      const bool drawn = quads.count({r, s}) == 1;
      // Symmetric about the grid centre, which lies between quads 95 and 96 of each row.
      if (r > 0) {
        EXPECT_EQ(drawn, quads.count({G - 1 - r, s}) == 1) << r << "," << s;
      }
      if (s > 0) {
        EXPECT_EQ(drawn, quads.count({r, G - 1 - s}) == 1) << r << "," << s;
      }
      if (drawn) continue;
      ++holes;
      // Every corner of a left-out quad (4 cells a side, centre 2 m, 2 i cells from the grid's)
      // lies inside the land circle of 130 cells, so the ring and the land leave no gap.
      const int m = 2 * r - (G - 1), i = 2 * s - (G - 1);
      const int fx = std::abs(2 * i) + 2, fz = std::abs(2 * m) + 2;
      EXPECT_LE(fx * fx + fz * fz, 130 * 130) << r << "," << s;
    }
  }
  EXPECT_EQ(count + holes, (G - 1) * (G - 1));
  EXPECT_GT(holes, 2800);  // about pi * 31^2 quads
  EXPECT_LT(holes, 3200);
}

TEST(Horizon, VerticesStepFourCellsAndSinkWithDistance) {
  for (int i = 0; i < HMAP_CELLS; ++i) {
    displayHeightMap[i] = (float)(i & 255) * 0.01f;  // rises along x
    displayDepthMap[i] = (i >> 8) == 8 ? 2.0f : 0.0f;  // water in row z = 8
  }
  std::vector<TerrainVertex> v(G * G);
  const struct {
    int rx, rz, hx0, hz0;
  } cases[] = {{128, 128, -256, -256}, {131, 130, -252, -256}, {0, 3, -384, -380}, {300, -40, -84, -424}};
  for (const auto& c : cases) {
    const Vec4 cam((float)c.rx + 0.3f, 50.0f, (float)c.rz - 0.2f, 1.0f);
    const int baseX = c.rx & ~255, baseZ = c.rz & ~255;
    fillHorizonVertices(v.data(), c.rx, c.rz, cam, baseX, baseZ);
    for (int r : {0, 1, 66, 96, 191}) {
      for (int s : {0, 2, 95, 191}) {
        const TerrainVertex& o = v[G * r + s];
        const int x = c.hx0 + 4 * s, z = c.hz0 + 4 * r;
        EXPECT_EQ(o.x, x - baseX) << c.rx << " " << r << "," << s;
        EXPECT_EQ(o.z, z - baseZ) << c.rz << " " << r << "," << s;
        const int cell = cellIndex(x, z);
        double h = (double)(cell & 255) * 0.01 + ((cell >> 8) == 8 ? 2.0 : 0.0);
        const double d = (std::hypot(x - (double)cam.x(), z - (double)cam.z()) - 128.0) / 256.0;
        if (d > 0) h -= 128.0 * d * d;
        EXPECT_NEAR(o.h, h, 1e-3 + std::fabs(h) * 1e-5) << c.rx << " " << r << "," << s;
      }
    }
  }
  // Near the camera the ring is not lowered: its heights are land plus water.
  const Vec4 cam(128.0f, 50.0f, 10.0f, 1.0f);
  fillHorizonVertices(v.data(), 128, 10, cam, 0, 0);
  const TerrainVertex& centre = v[G * 96 + 96];  // (-256 + 384, -376 + 384) = (128, 8)
  EXPECT_EQ(centre.x, 128);
  EXPECT_EQ(centre.z, 8);
  EXPECT_FLOAT_EQ(centre.h, 3.28f);
  const TerrainVertex& dry = v[G * 95 + 97];  // (132, 4)
  EXPECT_EQ(dry.x, 132);
  EXPECT_EQ(dry.z, 4);
  EXPECT_FLOAT_EQ(dry.h, 1.32f);
}

TEST(FoamCrossFade, WeightFollowsTheLayerClock) {
  const struct {
    int step;
    float fraction, weight;
  } cases[] = {
      {0, 0.0f, 0.0f},     // layer B was just renewed
      {20, 0.0f, 1.0f},    // layer A was just renewed
      {10, 0.0f, 0.5f},    {30, 0.0f, 0.5f},  {19, 0.5f, 0.975f}, {20, 0.5f, 0.975f},
      {39, 1.0f, 0.0f},    // the last frame before the clock wraps meets step 0 without a jump
      {19, 1.0f, 1.0f},    // and step 19 a whole step on meets step 20
      {39, 1.5f, -0.025f}, // a late frame extrapolates; the water shader clamps
  };
  for (const auto& c : cases)
    EXPECT_NEAR(foamCrossFade(c.step, c.fraction), c.weight, 1e-6f) << c.step << " + " << c.fraction;
  for (int step = 0; step < 40; ++step) {
    // Continuous over each step: the next step's start equals this step's end.
    EXPECT_NEAR(foamCrossFade(step, 1.0f), foamCrossFade((step + 1) % 40, 0.0f), 1e-6f) << step;
    const float w = foamCrossFade(step, 0.37f);
    EXPECT_GE(w, 0.0f);
    EXPECT_LE(w, 1.0f);
  }
}

}  // namespace
