// The per-step world: terrain morph (vector groups against a scalar rule), the water step
// (against a plain sequential transcription, and its conservation), and the footprint query
// (against brute-force sampling of the bilinear surface).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "terrain/hmWorld.h"
#include "terrainTestSupport.h"

namespace {

// Land and target get the same height, so no morph is pending; tests then open gaps only in the
// cells they choose.
void setFlatWorld(float land = 0.0f) {
  clearHeightmap();
  for (int i = 0; i < HMAP_CELLS; i++) heightMap[i] = targetHeightMap[i] = land;
}

// ---- morph -----------------------------------------------------------------------------------

// The grouped morph written cell by cell.
void morphReference(std::vector<float>& land, const std::vector<float>& target, float dt) {
  // Capped at 1 so that a long step cannot carry a cell past its target: dt 0.05 gives 0.01, and
  // dt 7 would give 1.4.
  const float k = std::min(0.2f * dt, 1.0f);
  for (int g = 0; g < HMAP_CELLS; g += 4) {
    // Four consecutive cells are decided together. They are skipped only when all four gaps are
    // under 0.001; a single larger gap sends the whole group through morphCell, its settled cells
    // included.
    bool settled = true;
    for (int i = g; i < g + 4; i++) settled = settled && std::fabs(target[i] - land[i]) < 0.001f;
    if (settled) continue;
    for (int i = g; i < g + 4; i++) land[i] = morphCell(land[i], target[i], k, dt);
  }
}

}  // namespace

TEST(Morph, GapTable) {
  struct Case {
    float land, target, after;
  } cases[] = {
      {0.0f, 10.0f, 0.15f},     // 1 % of the gap plus 0.05
      {5.0f, -5.0f, 4.85f},     // downwards the same
      {1.0f, 1.04f, 1.04f},     // a small gap closes completely, no overshoot
      {2.0f, 2.0f, 2.0f},
  };
  for (const Case& c : cases) {
    setFlatWorld();
    // The other three cells of this group (41 to 43) have no gap, so cell 40 alone decides whether
    // the group moves.
    heightMap[40] = c.land;
    targetHeightMap[40] = c.target;
    morphLandToTarget(0.05f);
    EXPECT_NEAR(heightMap[40], c.after, 1e-6f) << c.land << " -> " << c.target;
  }
}

// The moving cell's gap shrinks each step to 0.99 of itself less 0.05: 0.5, 0.445, 0.39055 and so
// on, closing on the tenth step, so 50 steps leave plenty of room. Its three mates have gaps of
// 0.0009, well below 0.05, and close on the first step.
TEST(Morph, SettledGroupsStayButSnapWithAMovingMate) {
  setFlatWorld();
  for (int i = 0; i < 4; i++) targetHeightMap[100 + i] = 0.0009f;  // group 25: all settled
  for (int i = 0; i < 4; i++) targetHeightMap[200 + i] = 0.0009f;  // group 50 ...
  targetHeightMap[203] = 0.5f;                                     // ... with a moving mate
  for (int step = 0; step < 50; step++) morphLandToTarget(0.05f);
  for (int i = 0; i < 4; i++) EXPECT_EQ(heightMap[100 + i], 0.0f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(heightMap[200 + i], 0.0009f);
  EXPECT_EQ(heightMap[203], 0.5f);
}

TEST(Morph, VectorGroupsEqualScalarRule) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> h(-30.0f, 30.0f);
  // Kinds 0 to 2 give settled cells and 3 to 5 nearly always moving ones, so about one group in
  // sixteen is settled throughout and the skipping branch is really exercised.
  std::uniform_int_distribution<int> kind(0, 5);
  for (int i = 0; i < HMAP_CELLS; i++) {
    heightMap[i] = h(rng);
    switch (kind(rng)) {
      case 0: targetHeightMap[i] = heightMap[i]; break;
      case 1: targetHeightMap[i] = heightMap[i] + 0.0005f; break;  // tiny gaps
      case 2: targetHeightMap[i] = -0.0f, heightMap[i] = 0.0f; break;  // gap of -0
      default: targetHeightMap[i] = h(rng);
    }
  }
  std::vector<float> land(heightMap, heightMap + HMAP_CELLS), target(targetHeightMap, targetHeightMap + HMAP_CELLS);
  std::vector<float> display(HMAP_CELLS);
  // The heights carry over from one dt to the next, in heightMap and in land alike. The factors k
  // are 0.01, 0.06 and the capped 1.
  for (float dt : {0.05f, 0.3f, 7.0f}) {
    std::vector<float> before(heightMap, heightMap + HMAP_CELLS);
    // This has to run before morphLandToTarget, which changes the heights it reads. The display is
    // held to morphCell for each cell with no skipping of settled groups, so it may differ from
    // the land after the step. Both checks compare bits, because == would let -0 pass for +0.
    calcDisplayHeights(display.data(), dt);
    const float k = std::min(0.2f * dt, 1.0f);
    for (int i = 0; i < HMAP_CELLS; i++)
      ASSERT_EQ(std::bit_cast<uint32_t>(display[i]), std::bit_cast<uint32_t>(morphCell(before[i], target[i], k, dt))) << i;
    morphLandToTarget(dt);
    morphReference(land, target, dt);
    for (int i = 0; i < HMAP_CELLS; i++)
      ASSERT_EQ(std::bit_cast<uint32_t>(heightMap[i]), std::bit_cast<uint32_t>(land[i])) << i << " dt " << dt;
  }
}

TEST(Morph, DisplayHeightsAtZeroAreTheLand) {
  fillRandomRelief(3, 10.0f);
  // Some targets are moved away from the land, so that a result equal to the land comes from the
  // zero dt and not from a lack of gaps.
  for (int i = 0; i < HMAP_CELLS; i += 7) targetHeightMap[i] += 5.0f;
  std::vector<float> before(heightMap, heightMap + HMAP_CELLS), out(HMAP_CELLS);
  calcDisplayHeights(out.data(), 0.0f);
  EXPECT_EQ(out, before);
  EXPECT_EQ(memcmp(before.data(), heightMap, sizeof(heightMap)), 0);
}

// ---- water -----------------------------------------------------------------------------------

namespace {

// The water step exactly as a row-by-row sweep, one cell after another.
void simulateWaterReference(float dt) {
  // The smoothing pass reads velocities only from this snapshot, so the order of its cells does
  // not affect the result.
  memcpy(prevWaterMap, waterMap, sizeof(waterMap));
  // Each of the two neighbours weighs b/3 and the cell itself 1 - 2b/3, which add up to 1. At dt
  // 0.05 that is 1/60, 1/60 and 29/30; the cap at 1 keeps the cell's own weight from falling below
  // a third.
  const float b = std::min(dt, 1.0f);
  const float damp = (float)std::max(0.0, 1.0 - 0.1 * (double)dt);
  const float fade = std::max(0.0f, 1.0f - 5.0f * dt);
  const float push = 10.0f * dt, flow = 4.0f * dt, third = 0.33333334f;
  auto W = [](int x, int z) -> WaterCell& { return waterMap[cellIndex(x, z)]; };
  auto P = [](int x, int z) -> WaterCell& { return prevWaterMap[cellIndex(x, z)]; };
  auto L = [](int x, int z) { return heightMap[cellIndex(x, z)]; };
  auto mn = [](float a, float c) { return a < c ? a : c; };
  auto mx0 = [](float a) { return 0.0f < a ? a : 0.0f; };
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      // A cell stores the velocity across its east face in vx and across its south face in vz,
      // positive towards x + 1 and z + 1. Each is smoothed only along its own axis.
      W(x, z).vx = (P(x - 1, z).vx + P(x + 1, z).vx) * (b * third) + P(x, z).vx * (1.0f - 2.0f * b * third);
      W(x, z).vz = (P(x, z - 1).vz + P(x, z + 1).vz) * (b * third) + P(x, z).vz * (1.0f - 2.0f * b * third);
    }
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      WaterCell& c = W(x, z);
      const float land = L(x, z), S = c.depth + land;
      // Handles one face towards neighbour n. out is the part of this cell's water standing above
      // the neighbour's land, in the same from the other side. A velocity whose upstream side has
      // nothing to give is stopped and adds foam; a velocity of zero counts as outward.
      auto face = [&](float& v, const WaterCell& n, float ln) {
        const float dn = n.depth, Sn = dn + ln;
        const float out = mx0(mn(c.depth, S - ln)), in = mx0(mn(dn, Sn - land));
        if ((v >= 0 && out <= 0) || (v < 0 && in <= 0)) {
          v = 0.0f;
          c.foam += 0.1f;
        }
        // The push follows the difference of the two surfaces and is added after the damping, even
        // to a face just stopped. The grouping of the subtraction matters, since the results are
        // later compared for exact equality and another order could round differently.
        const float a = ((S - ln) - dn) * push;
        v = v * damp + a;
        return a;
      };
      const float ax = face(c.vx, W(x + 1, z), L(x + 1, z));
      const float az = face(c.vz, W(x, z + 1), L(x, z + 1));
      c.foam = mn(1.0f, 3.2f * (ax * ax + az * az) + fade * c.foam);
    }
  // Outflow is worked out from these depths, so water received earlier in the sweep is not passed
  // on in the same step. The depths themselves are changed in place, so the sweep order still
  // affects their rounding.
  for (int i = 0; i < HMAP_CELLS; i++) outflowDepthMap[i] = waterMap[i].depth;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      const float d0 = outflowDepthMap[cellIndex(x, z)];
      if (d0 <= 0) continue;
      const float S0 = L(x, z) + d0;
      // Keeps a velocity only if it leaves the cell and the neighbour's land is no higher than
      // this cell's surface. The west and north faces belong to the neighbours there, hence their
      // negated velocities.
      auto keep = [&](float c, float ln) { return (c >= 0 && ln <= S0) ? c : 0.0f; };
      const float cE = keep(W(x, z).vx, L(x + 1, z)), cW = keep(-W(x - 1, z).vx, L(x - 1, z));
      const float cN = keep(-W(x, z - 1).vz, L(x, z - 1)), cS = keep(W(x, z).vz, L(x, z + 1));
      const float sum = cS + cE + cW + cN;
      float amount = sum * flow;
      // This also catches a sum of zero before the division below.
      if (amount <= 0.001f) continue;
      // A cell gives away at most the depth it had in the snapshot, and other cells only add to
      // it, so its depth cannot go below zero.
      amount = mn(amount, d0);
      const float f = amount / sum;
      W(x, z).depth -= amount;
      W(x - 1, z).depth += f * cW;
      W(x, z - 1).depth += f * cN;
      W(x + 1, z).depth += f * cE;
      W(x, z + 1).depth += f * cS;
    }
}

void randomWater(uint32_t seed, float landAmp) {
  clearHeightmap();
  fillRandomRelief(seed, landAmp);
  std::mt19937 rng(seed * 31 + 1);
  std::uniform_real_distribution<float> depth(0.0f, 3.0f), vel(-2.0f, 2.0f), one(0.0f, 1.0f);
  for (int i = 0; i < HMAP_CELLS; i++) {
    WaterCell& w = waterMap[i];
    w.depth = one(rng) < 0.3f ? 0.0f : depth(rng);  // dry patches too
    w.vx = vel(rng);
    w.vz = vel(rng);
    w.foam = one(rng);
  }
}

// Summed in double, so that adding 65536 float depths does not itself blur the conservation check.
double totalWater() {
  double s = 0;
  for (const WaterCell& w : waterMap) s += w.depth;
  return s;
}

// Exact comparison by value: NaN counts as a difference, +0 and -0 as equal. The index is written
// only when a difference is found.
bool sameWater(const WaterCell* a, const WaterCell* b, int& at) {
  for (int i = 0; i < HMAP_CELLS; i++) {
    if (a[i].depth != b[i].depth || a[i].vx != b[i].vx || a[i].vz != b[i].vz || a[i].foam != b[i].foam) {
      at = i;
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(Water, StepEqualsSequentialSweep) {
  static WaterCell expect[HMAP_CELLS], expectPrev[HMAP_CELLS];
  for (uint32_t seed : {1u, 2u, 3u}) {
    randomWater(seed, seed == 3 ? 0.0f : 2.0f);
    for (int step = 0; step < 5; step++) {
      static WaterCell start[HMAP_CELLS];
      // Both versions work on the same global arrays. The reference runs first, its result is
      // copied out, and the starting water is put back before simulateWater runs; the next step
      // continues from simulateWater's result.
      memcpy(start, waterMap, sizeof(waterMap));
      simulateWaterReference(0.05f);
      memcpy(expect, waterMap, sizeof(waterMap));
      memcpy(expectPrev, prevWaterMap, sizeof(waterMap));
      memcpy(waterMap, start, sizeof(waterMap));
      simulateWater(0.05f);
      int at = -1;
      ASSERT_TRUE(sameWater(waterMap, expect, at))
          << "seed " << seed << " step " << step << " cell (" << at % 256 << ", " << at / 256 << ")";
      ASSERT_TRUE(sameWater(prevWaterMap, expectPrev, at));
    }
  }
}

TEST(Water, MassConservedAndNeverNegativeOverManySteps) {
  randomWater(11, 6.0f);
  const double start = totalWater();
  for (int step = 0; step < 400; step++) {
    simulateWater(0.05f);
    for (int i = 0; i < HMAP_CELLS; i++) {
      ASSERT_GE(waterMap[i].depth, 0.0f) << "step " << step << " cell " << i;
      ASSERT_TRUE(std::isfinite(waterMap[i].depth) && std::isfinite(waterMap[i].vx) &&
                  std::isfinite(waterMap[i].vz));
      ASSERT_TRUE(waterMap[i].foam >= 0.0f && waterMap[i].foam <= 1.0f);
    }
  }
  // The tolerance is relative because moving shares between float depths rounds a little each
  // step. With about 70 % of the cells wet at 1.5 on average, the total is near 69000 and the
  // margin about 0.7.
  EXPECT_NEAR(totalWater(), start, start * 1e-5);
}

TEST(Water, FlatDryLandFoamRisesTowardsPointSix) {
  setFlatWorld(2.0f);
  // On dry land both faces of a cell stop and add 0.1 each, then the foam fades by 0.75: (0 + 0.2)
  // * 0.75 = 0.15, (0.15 + 0.2) * 0.75 = 0.2625. The value that reproduces itself is 0.6.
  const float expect[] = {0.15f, 0.2625f, 0.346875f};
  for (float e : expect) {
    simulateWater(0.05f);
    for (int i = 0; i < HMAP_CELLS; i += 997) {
      ASSERT_FLOAT_EQ(waterMap[i].foam, e);
      ASSERT_EQ(waterMap[i].depth, 0.0f);
      ASSERT_EQ(waterMap[i].vx, 0.0f);
    }
  }
  for (int s = 0; s < 200; s++) simulateWater(0.05f);
  EXPECT_NEAR(waterMap[12345].foam, 0.6f, 1e-5f);
}

TEST(Water, OneWetCellSpreadsToItsFourNeighbours) {
  // also across both seams: the cell sits at (0, 0)
  for (int at : {cellIndex(50, 60), cellIndex(0, 0), cellIndex(255, 255)}) {
    setFlatWorld();
    waterMap[at].depth = 1.0f;
    simulateWater(0.05f);
    const int x = at % 256, z = at / 256;
    // The surface difference of 1 times 10 * 0.05 gives 0.5 on each of the four faces. Their sum
    // of 2 times 4 * 0.05 lets 0.4 flow out, 0.1 to each neighbour. The foam would be 3.2 * (0.25
    // + 0.25) = 1.6 and is capped at 1.
    EXPECT_FLOAT_EQ(waterMap[at].depth, 0.6f);
    EXPECT_FLOAT_EQ(waterMap[at].vx, 0.5f);
    EXPECT_FLOAT_EQ(waterMap[at].vz, 0.5f);
    EXPECT_FLOAT_EQ(waterMap[cellIndex(x - 1, z)].vx, -0.5f);
    EXPECT_FLOAT_EQ(waterMap[cellIndex(x, z - 1)].vz, -0.5f);
    EXPECT_EQ(waterMap[at].foam, 1.0f);
    for (int n : {cellIndex(x - 1, z), cellIndex(x + 1, z), cellIndex(x, z - 1), cellIndex(x, z + 1)})
      EXPECT_FLOAT_EQ(waterMap[n].depth, 0.1f) << n;
    EXPECT_EQ(prevWaterMap[at].depth, 1.0f);
    double total = totalWater();
    EXPECT_NEAR(total, 1.0, 1e-6);
  }
}

TEST(Water, AddWaterEverywhereTouchesOnlyDepth) {
  randomWater(5, 1.0f);
  static WaterCell before[HMAP_CELLS], prevBefore[HMAP_CELLS];
  memcpy(before, waterMap, sizeof(waterMap));
  memcpy(prevBefore, prevWaterMap, sizeof(prevWaterMap));
  addWaterEverywhere(1.0f);
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_EQ(waterMap[i].depth, before[i].depth + 1.0f);
    ASSERT_EQ(waterMap[i].vx, before[i].vx);
    ASSERT_EQ(waterMap[i].foam, before[i].foam);
  }
  EXPECT_EQ(memcmp(prevWaterMap, prevBefore, sizeof(prevBefore)), 0);
}

// ---- footprint query -------------------------------------------------------------------------

namespace {

float surface(bool withWater, int x, int z) {
  int i = cellIndex(x, z);
  return heightMap[i] + (withWater ? waterMap[i].depth : 0.0f);
}

// The bilinear surface at a point, with a true floor.
float bilinearAt(bool withWater, double px, double pz) {
  // A cast alone would round towards zero: -0.4 must give cell -1 with a fraction of 0.6, not cell
  // 0 with a negative one. cellIndex then wraps -1 to 255.
  double fx0 = std::floor(px), fz0 = std::floor(pz);
  int cx = (int)fx0, cz = (int)fz0;
  double fx = px - fx0, fz = pz - fz0;
  double a = surface(withWater, cx, cz) * (1 - fx) + surface(withWater, cx + 1, cz) * fx;
  double c = surface(withWater, cx, cz + 1) * (1 - fx) + surface(withWater, cx + 1, cz + 1) * fx;
  return (float)(a * (1 - fz) + c * fz);
}

// Max over a dense sample grid of the square that includes every grid line inside it.
float bruteForceTop(bool withWater, float px, float pz, float r) {
  // Between grid lines the surface is linear along each axis, so its maximum over a rectangle lies
  // at a corner. With the square's own edges (k = 0 and 64) and the grid lines inside it among the
  // samples, the true maximum is always sampled, up to rounding.
  std::vector<double> xs, zs;
  for (int k = 0; k <= 64; k++) {
    xs.push_back(px - r + 2.0 * r * k / 64);
    zs.push_back(pz - r + 2.0 * r * k / 64);
  }
  for (int j = (int)std::floor(px - r); j <= (int)std::floor(px + r); j++)
    if (j >= px - r && j <= px + r) xs.push_back(j);
  for (int j = (int)std::floor(pz - r); j <= (int)std::floor(pz + r); j++)
    if (j >= pz - r && j <= pz + r) zs.push_back(j);
  float best = -1e30f;
  for (double x : xs)
    for (double z : zs) best = std::max(best, bilinearAt(withWater, x, z));
  return best;
}

}  // namespace

TEST(Footprint, EqualsBruteForceMaximumIncludingTheSeams) {
  clearHeightmap();
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> h(-5.0f, 5.0f), d(0.0f, 2.0f);
  for (int i = 0; i < HMAP_CELLS; i++) {
    heightMap[i] = h(rng);
    // Two separate draws: the first leaves about half the cells dry, the second gives the others a
    // depth from 0 to 2.
    waterMap[i].depth = d(rng) < 1.0f ? 0.0f : d(rng);
  }
  struct Case {
    float x, z, r;
  } cases[] = {
      {255.5f, 10.25f, 1.0f},  // straddles x = 255 / 0
      {0.2f, 0.3f, 0.75f},     // straddles both seams
      {-0.5f, 255.6f, 2.3f},   // negative coordinates
      {100.37f, 42.81f, 0.5f}, {17.0f, 33.0f, 3.0f}, {64.5f, 64.5f, 0.0f},
      {511.9f, -3.1f, 1.7f},   // far off the map on the torus
  };
  for (const Case& c : cases) {
    for (bool withWater : {false, true}) {
      const float y = 1.25f;
      // The result is the highest surface under the square minus the point's y, so it is positive
      // where the surface rises above the point.
      float got = landPenetration(withWater, Vec4(c.x, y, c.z, 1.0f), c.r).x();
      float expect = bruteForceTop(withWater, c.x, c.z, c.r) - y;
      EXPECT_NEAR(got, expect, 2e-4f) << c.x << "," << c.z << " r " << c.r << " water " << withWater;
      EXPECT_GE(got, expect - 2e-4f);
    }
  }
  // all four lanes
  Vec4 v = landPenetration(true, Vec4(3.3f, 0.0f, 4.4f, 0.0f), 1.0f);
  EXPECT_EQ(v.x(), v.y());
  EXPECT_EQ(v.x(), v.z());
  EXPECT_EQ(v.x(), v.w());
}

TEST(Footprint, SeamCellsOnBothSidesAreRead) {
  clearHeightmap();
  landHeightCell(0, 20) = 9.0f;  // just across the seam from x = 255
  // the square reaches x = 255.7: 70 % of the way to cell 0
  EXPECT_NEAR(landPenetration(false, Vec4(255.2f, 0, 20.0f, 0), 0.5f).x(), 9.0f * 0.7f, 1e-4f);
  // The next square also covers x = 0 at z = 20 and would find the 9 there instead of the slope
  // towards cell 255.
  landHeightCell(0, 20) = 0.0f;
  landHeightCell(255, 21) = 4.0f;
  // from x = 0.1 the square reaches back to x = -0.4, 40 % of the way to cell 255
  EXPECT_NEAR(landPenetration(false, Vec4(0.1f, 1.0f, 20.5f, 0), 0.5f).x(), 4.0f * 0.4f - 1.0f, 1e-5f);
}

TEST(Footprint, ZeroSizeIsTheBilinearHeightAndWaterCountsOnlyWithWater) {
  clearHeightmap();
  landHeightCell(10, 10) = 2.0f;
  landHeightCell(11, 10) = 4.0f;
  // A quarter of the way from 2 to 4 is 2.5, less the point's y of 0.5.
  EXPECT_FLOAT_EQ(landPenetration(false, Vec4(10.25f, 0.5f, 10.0f, 0), 0.0f).x(), 2.5f - 0.5f);
  // a lake: bed at -3, water surface at -1
  for (int z = 30; z < 40; z++)
    for (int x = 30; x < 40; x++) {
      landHeightCell(x, z) = -3.0f;
      waterMap[cellIndex(x, z)].depth = 2.0f;
    }
  // The square from 34 to 36 lies wholly inside the lake, so no shore height enters. The results
  // are negative because both surfaces are below y = 0.
  EXPECT_FLOAT_EQ(landPenetration(true, Vec4(35, 0, 35, 0), 1.0f).x(), -1.0f);
  EXPECT_FLOAT_EQ(landPenetration(false, Vec4(35, 0, 35, 0), 1.0f).x(), -3.0f);
}
