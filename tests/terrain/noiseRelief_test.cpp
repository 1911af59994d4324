// Noise tables and functions, and the relief layers built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/gameRnd.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"
#include "terrain/noise.h"
#include "terrainTestSupport.h"

namespace {
void freshNoise(uint64_t seed) {
  gameRnd.state = seed;
  initNoise();
}
}  // namespace

TEST(Noise, InitFillsAPermutationTwiceWith1536Draws) {
  gameRnd.state = 42;
  initNoise();
  EXPECT_EQ(drawsBetween(42, gameRnd.state), 1536);
  std::vector<int> seen(256, 0);
  for (int i = 0; i < 256; i++) {
    seen[noisePerm[i]]++;
    EXPECT_EQ(noisePerm[256 + i], noisePerm[i]);
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256);
  bool identity = true;
  for (int i = 0; i < 256; i++) identity = identity && noisePerm[i] == i;
  EXPECT_FALSE(identity);
  for (float r : noiseRandoms) ASSERT_TRUE(r >= 0.0f && r <= 1.0f);
  // the randoms are the last 512 draws
  Random r{42};
  for (int i = 0; i < 1024; i++) r.next();
  EXPECT_EQ(noiseRandoms[0], r.nextFloat());
}

TEST(Noise, GradientNoiseVanishesOnTheLatticeAndRepeats) {
  freshNoise(7);
  for (int a = -300; a <= 300; a += 7) EXPECT_EQ(noise1((float)a), 0.0f) << a;
  EXPECT_NE(noise1(0.3f), 0.0f);
  EXPECT_EQ(noise1(0.25f), noise1(256.25f));
  EXPECT_EQ(noise1(-3.75f), noise1(252.25f));
  for (int x = -9; x <= 20; x += 3)
    for (int z = -5; z <= 12; z += 4) EXPECT_EQ(noise2(8, (float)x, (float)z), 0.0f);
  for (float x : {0.25f, 1.5f, 3.125f, 6.75f})
    for (float z : {0.5f, 2.25f, 7.875f}) {
      EXPECT_EQ(noise2(8, x + 8.0f, z), noise2(8, x, z));
      EXPECT_EQ(noise2(8, x, z - 8.0f), noise2(8, x, z));
      EXPECT_EQ(noise2(256, x + 256.0f, z), noise2(256, x, z));
    }
  EXPECT_NE(noise2(8, 0.5f, 0.25f), 0.0f);
}

TEST(Noise, OneOctaveOrNoneIsTheFirstOctave) {
  freshNoise(8);
  for (int oct : {0, 1}) {
    EXPECT_EQ(fbm1(oct, 3.3f, 0.5f), noise1(3.3f));
    EXPECT_EQ(fbm2(8, oct, 3.3f, 1.7f, 0.5f), noise2(8, 3.3f, 1.7f));
  }
  // two octaves: the second at 2x + 0.5 (and the tile doubled) weighted by the gain
  EXPECT_EQ(fbm1(2, 3.3f, 0.5f), noise1(3.3f) + 0.5f * noise1(2.0f * 3.3f + 0.5f));
  EXPECT_EQ(fbm2(4, 2, 1.3f, 2.7f, 0.25f),
            noise2(4, 1.3f, 2.7f) + 0.25f * noise2(8, 2.0f * 1.3f + 0.5f, 2.0f * 2.7f + 0.5f));
}

TEST(Noise, WorleyNearestFourAreSortedAndTiesKeepCandidateOrder) {
  freshNoise(9);
  for (float x : {0.3f, 5.9f, 7.99f, -1.2f})
    for (float z : {0.1f, 3.5f, 6.6f}) {
      Vec2 pts[9];
      uint32_t ids[9];
      worleyPoints(3, x, z, pts, ids);
      std::vector<float> d9;
      for (const Vec2& p : pts) d9.push_back(lengthSq2(p));
      std::sort(d9.begin(), d9.end());
      float dist[4];
      uint32_t nid[4];
      Vec2 vec[4];
      worleyNoise(3, x, z, dist, nid, vec);
      for (int k = 0; k < 4; k++) {
        EXPECT_EQ(dist[k], d9[k]);
        EXPECT_EQ(lengthSq2(vec[k]), dist[k]);
      }
      worleyNoise(3, x, z, nullptr, nullptr, nullptr);  // every output may be null
      worleyPoints(3, x, z, nullptr, nullptr);
    }
  // every feature point at its cell's centre: from (1, 1) four are equally near
  for (float& r : noiseRandoms) r = 0.5f;
  float dist[4];
  uint32_t ids[4];
  worleyNoise(3, 1.0f, 1.0f, dist, ids, nullptr);
  for (float d : dist) EXPECT_EQ(d, 0.5f);
  EXPECT_EQ(ids[0], 0u << 16 | 0u);
  EXPECT_EQ(ids[1], 0u << 16 | 1u);
  EXPECT_EQ(ids[2], 1u << 16 | 0u);
  EXPECT_EQ(ids[3], 1u << 16 | 1u);
  // ids wrap with the tile: cell -1 is cell 7 of an 8-cell tile
  Vec2 pts[9];
  uint32_t pid[9];
  worleyPoints(3, 0.2f, 0.2f, pts, pid);
  EXPECT_EQ(pid[0], 7u << 16 | 7u);
  EXPECT_FLOAT_EQ(pts[0].x, -1.0f + 0.5f - 0.2f);
}

namespace {
// The subdivision reading every corner from a copy taken at the start of its level.
void subdivideReference(float* out, float amplitude, float roughness) {
  auto at = [](int x, int z) { return cellIndex(x, z); };
  out[at(0, 0)] = out[at(128, 0)] = out[at(0, 128)] = out[at(128, 128)] = -0.5f;
  std::vector<float> copy(HMAP_CELLS);
  for (int c = 128; c >= 2; c /= 2) {
    std::copy(out, out + HMAP_CELLS, copy.begin());
    int d = c / 2;
    for (int z = 0; z <= 256 - c; z += c)
      for (int x = 0; x <= 256 - c; x += c) {
        float A = copy[at(x, z)], B = copy[at(x + c, z)], C = copy[at(x, z + c)], D = copy[at(x + c, z + c)];
        float u = gameRnd.nextFloat();
        out[at(x, z)] = (9 * A + 3 * (B + C) + D) / 16 + amplitude * u;
        u = gameRnd.nextFloat();
        out[at(x + d, z)] = (9 * B + 3 * (D + A) + C) / 16 + amplitude * u;
        u = gameRnd.nextFloat();
        out[at(x, z + d)] = (9 * C + 3 * (D + A) + B) / 16 + amplitude * u;
        u = gameRnd.nextFloat();
        out[at(x + d, z + d)] = (9 * D + 3 * (C + B) + A) / 16 + amplitude * u;
      }
    amplitude *= roughness;
  }
}
}  // namespace

TEST(Relief, SubdivisionEqualsReadingFromACopyAndDraws87376) {
  for (float roughness : {0.5f, 0.0f}) {
    std::vector<float> a(HMAP_CELLS, 0.0f), b(HMAP_CELLS, 0.0f);
    gameRnd.state = 77;
    subdivideFractal(a.data(), 1.0f, roughness);
    EXPECT_EQ(drawsBetween(77, gameRnd.state), 87376);
    gameRnd.state = 77;
    subdivideReference(b.data(), 1.0f, roughness);
    EXPECT_EQ(a, b) << roughness;
  }
  // roughness 0: the levels after the first add nothing random, so a cell of the finest level
  // is the weighted mean of its old corners alone
  std::vector<float> c(HMAP_CELLS, 0.0f);
  gameRnd.state = 5;
  subdivideFractal(c.data(), 1.0f, 0.0f);
  EXPECT_EQ(drawsBetween(5, gameRnd.state), 87376);
  float lo = *std::min_element(c.begin(), c.end()), hi = *std::max_element(c.begin(), c.end());
  EXPECT_GE(lo, -0.5f);
  EXPECT_LE(hi, 0.5f);  // -0.5 plus at most one draw of the first level
}

TEST(Relief, FractalLayerAddsScaledFractalPaintsAndTypes) {
  clearHeightmap();
  for (float& h : heightMap) h = 1.0f;
  std::vector<float> v(HMAP_CELLS, 0.0f);
  gameRnd.state = 3;
  subdivideFractal(v.data(), 1.0f, 0.5f);
  const ColorRamp ramp = makeColorGradient(Vec4(1, 0, 0, 1), Vec4(0, 0, 1, 0.5f));
  gameRnd.state = 3;
  addFractalLayer(&ramp, 5, 2.0f, 12.0f, 0x80, 0.5f);
  for (int i = 0; i < HMAP_CELLS; i += 311) {
    ASSERT_EQ(heightMap[i], 1.0f + (v[i] * 10.0f + 2.0f));
    ASSERT_EQ(tileMap[i].tileType(), 5u);
    // colour: the ramp colour with alpha 0x80 blended over grey by the ramp weight
    Vec4 c = sampleColorRamp(ramp, v[i]);
    Vec4 a = colorToVec4(withAlpha(vec4ToColor(c), 0x80));
    Vec4 t = colorToVec4(0xFF808080u);
    ASSERT_EQ(tileMap[i].color, (uint32_t)vec4ToColor(t + (a - t) * c.w()));
  }
  // without ramp and layer type only the heights change
  clearHeightmap();
  addFractalLayer(nullptr, LT_NONE, 0.0f, 0.0f, 255, 0.5f);
  for (int i = 0; i < HMAP_CELLS; i += 97) {
    ASSERT_EQ(tileMap[i].color, 0xFF808080u);
    ASSERT_EQ(tileMap[i].flags, 1u);
  }
}

TEST(ReliefDeath, BadArgumentsAreFatalWithTheirExpressions) {
  EXPECT_EXIT(addFractalLayer(nullptr, 1, -1.0f, 5.0f, 255, 0.5f), testing::ExitedWithCode(100),
              "hmGen.*failed ASSERT\\(min_ht>=0\\)");
  EXPECT_EXIT(addFractalLayer(nullptr, 1, 6.0f, 5.0f, 255, 0.5f), testing::ExitedWithCode(100),
              "failed ASSERT\\(min_ht<=max_ht\\)");
  EXPECT_EXIT(addBumps(6, 0.0f, 1.0f, 1.0f), testing::ExitedWithCode(100),
              "failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0 && tile>0\\)");
  EXPECT_EXIT(addTerraces(0, 1, 0.0f, 1.0f, 0.1f, 2, 4.0f), testing::ExitedWithCode(100),
              "failed ASSERT\\(\\(tile&\\(tile-1\\)\\)==0 && tile>0\\)");
  EXPECT_EXIT(addNoiseLayer(17, 8, 0.0f, 1.0f, 2, 0.5f), testing::ExitedWithCode(100),
              "failed ASSERT\\(lt>=LT_NONE && lt<=LT_SNOW\\)");
}

TEST(Relief, FlatBumpsChangeNothingButStillDraw256) {
  freshNoise(4);
  clearHeightmap();
  const uint64_t s = gameRnd.state;
  addBumps(8, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(drawsBetween(s, gameRnd.state), 256);
  for (float h : heightMap) ASSERT_EQ(h, 0.0f);
  // real bumps only raise, by at most the largest value
  addBumps(8, 0.0f, 3.0f, 1.0f);
  float lo, hi;
  getHeightRange(lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_GT(hi, 0.0f);
  EXPECT_LE(hi, 3.0f);
}

TEST(Relief, TerraceBorderSitsAtTheMeanOfBothPlateaus) {
  freshNoise(12);
  for (float& r : noiseRandoms) r = 0.5f;  // feature points at the cell centres
  clearHeightmap();
  Random values{gameRnd.state};
  float v[256];
  for (float& x : v) x = 2.0f + (10.0f - 2.0f) * values.nextFloat();
  addTerraces(8, 1, 2.0f, 10.0f, 0.0f, 3, 4.0f);  // no warp
  // map cell (32, 16) is (1, 0.5) in tile units: on the border of feature cells 0 and 1
  const float p1 = v[permHash(0, 0)], p2 = v[permHash(1, 0)];
  EXPECT_EQ(landHeightCell(32, 16), (p1 + p2) / 2.0f);
  // a feature point's own cell lies inside its plateau
  EXPECT_EQ(landHeightCell(16, 16), p1);
}

TEST(Relief, NoiseLayerAndLayerFillers) {
  freshNoise(2);
  clearHeightmap();
  addNoiseLayer(4, 8, 1.0f, 3.0f, 3, 0.5f);
  for (int i = 0; i < HMAP_CELLS; i += 101) {
    ASSERT_GE(heightMap[i], 1.0f);
    ASSERT_EQ(layerMap[i].layerType(0), 4);
    ASSERT_EQ(layerMap[i].thickness[0], (uint16_t)(int)(heightMap[i] * 100.0f));
  }
  fillDefaultLayers();
  const LayerStack& s = layerMap[999];
  EXPECT_EQ(s.types, 0x21u);
  EXPECT_EQ(s.thickness[0], 5000);
  EXPECT_EQ(s.thickness[1], 7000);
  EXPECT_EQ(s.thickness[2], 10000);
  EXPECT_EQ(s.thickness[3], 0);

  clearHeightmap();
  heightMap[0] = 0.0f;      // 200 units: four full slabs of types 0..3
  heightMap[1] = -150.0f;   // 50 units: one slab of type 0
  heightMap[2] = 120.0f;    // 320 units: six slabs, the rest not represented
  heightMap[3] = -175.5f;   // 24.5 units: a partial slab
  heightMap[4] = -300.0f;   // below: nothing
  heightsToLayers();
  EXPECT_EQ(layerMap[0].layerType(0), 3);
  EXPECT_EQ(layerMap[0].thickness[3], 5000);
  EXPECT_EQ(layerMap[0].thickness[4], 0);
  EXPECT_EQ(layerMap[1].layerType(0), 0);
  EXPECT_EQ(layerMap[1].thickness[1], 0);
  EXPECT_EQ(layerMap[2].layerType(0), 5);
  EXPECT_EQ(layerMap[2].thickness[5], 5000);
  EXPECT_EQ(layerMap[2].thickness[6], 0);
  EXPECT_EQ(layerMap[3].thickness[0], 2450);
  EXPECT_EQ(layerMap[4].thickness[0], 0);
}
