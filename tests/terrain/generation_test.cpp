// World generation: the order of draws and status texts (against a model of the pipeline's draw
// sequence), the gates, the post-conditions of a world, determinism and continuation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gameRnd.h"
#include "terrain/hmErosion.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"
#include "terrain/noise.h"
#include "terrainTestSupport.h"

namespace {

// Seeds chosen so that each optional feature is both on and off among them (the coverage test
// below checks that they still are).
constexpr uint64_t kSeedNone = 36;      // no optional feature
constexpr uint64_t kSeedBumpsOld = 30;  // bumps, faults, old craters, houses
constexpr uint64_t kSeedTerraces = 31;  // terraces, faults, new craters, houses

struct House {
  int variant, x, z;
};

// What the pipeline must do for a start state: statuses with the draws made before each, the
// features switched on, the houses placed. Only the erosion's random directions (reported by
// its summary line) are taken from the run; erosion statuses are checked within bounds.
struct GenModel {
  std::vector<StatusCall> trace;
  std::vector<bool> inErosion;
  bool bumps = false, terraces = false, faults = false, oldCraters = false, newCraters = false,
       houses = false;
  std::vector<House> placed;
  uint64_t endState = 0;
};

GenModel modelGeneration(uint64_t seed, int64_t randomDirs) {
  GenModel m;
  Random r{seed};
  int64_t n = 0;
  auto next = [&] {
    n++;
    return r.next();
  };
  auto gate = [&](double chance) {
    n++;
    return (double)r.nextFloat() < chance;
  };
  auto skip = [&](int64_t k) {
    for (int64_t i = 0; i < k; i++) next();
  };
  auto status = [&](const char* t, float p, bool erosion = false) {
    m.trace.push_back({t, p, n});
    m.inErosion.push_back(erosion);
  };
  auto progress = [](int i, int count) { return ((float)i + 0.5f) / (float)count; };

  skip(1536);                                  // noise tables
  status("Adding basic rock", -1.0f);
  skip(3 + 87376 + 3 + 87376);                 // two colours, two fractal layers
  if ((m.bumps = gate(0.3))) skip(1 + 256);    // amplitude, hash values
  if ((m.terraces = gate(0.3))) {
    status("Adding faults", -1.0f);
    skip(1 + 256);
  }
  if ((m.faults = gate(0.7))) {
    const int count = 5 + (int)(next() % 5);
    for (int i = 0; i < count; i++) {
      status("Generating faults", progress(i, count));
      skip(5 + 1);  // angle, bias, height, z, x; the fault's own draw
    }
  }
  if ((m.oldCraters = gate(0.3))) {
    const int count = 3 + (int)(next() % 20);
    for (int i = 0; i < count; i++) {
      status("Adding old craters", progress(i, count));
      skip(4);
    }
  }
  const int64_t erosionStart = n;
  for (int i = 16384; i < 92160; i += 16384) {
    m.trace.push_back({"Calculating erosion", ((float)i + 0.5f) / 92160.0f, erosionStart + 2 * i});
    m.inErosion.push_back(true);
  }
  skip(2 * 92160 + randomDirs);
  if ((m.newCraters = gate(0.3))) {
    const int count = 1 + (int)(next() % 5);
    for (int i = 0; i < count; i++) {
      status("Adding new craters", progress(i, count));
      skip(4);
    }
  }
  if ((m.houses = gate(0.3))) {
    const int count = 10 + (int)(next() % 30);
    for (int i = 0; i < count; i++) {
      status("Adding buildings", progress(i, count));
      House h;
      h.variant = (int)(next() & 0xFFFF);
      h.z = (int)next();
      h.x = (int)next();
      m.placed.push_back(h);
    }
  }
  status("Recentering map", -1.0f);
  m.endState = r.state;
  return m;
}

int64_t randomDirsFromLog(const std::string& log) {
  const std::string key = " random directions picked";
  size_t at = log.find(key);
  if (at == std::string::npos) return -1;
  size_t start = log.rfind(' ', at - 1) + 1;
  return std::atoll(log.substr(start, at - start).c_str());
}

struct GenRun {
  std::vector<StatusCall> status;
  std::vector<Vec4> camera;
  std::string log;
  uint64_t endState;
};

GenRun generate(uint64_t seed) {
  gameRnd.state = seed;
  clearHeightmap();
  HookRecorder rec;
  testing::internal::CaptureStdout();
  generateWorld();
  GenRun r;
  r.log = testing::internal::GetCapturedStdout();
  r.status = rec.status;
  r.camera = rec.cameraCalls;
  r.endState = gameRnd.state;
  return r;
}

void expectTraceMatches(const GenRun& run, const GenModel& m, int64_t randomDirs) {
  ASSERT_EQ(run.status.size(), m.trace.size());
  for (size_t k = 0; k < m.trace.size(); k++) {
    const StatusCall &got = run.status[k], &want = m.trace[k];
    EXPECT_EQ(got.text, want.text) << k;
    EXPECT_EQ(got.progress, want.progress) << k << " " << want.text;
    if (m.inErosion[k]) {
      EXPECT_GE(got.draws, want.draws) << k;  // two per droplet so far, plus random directions
      EXPECT_LE(got.draws, want.draws + randomDirs) << k;
    } else {
      EXPECT_EQ(got.draws, want.draws) << k << " " << want.text;
    }
  }
  EXPECT_EQ(run.endState, m.endState);
}

// The generator state whose k-th draw leaves the state `target`.
uint64_t stateDrawingAt(uint64_t target, int64_t k) {
  uint64_t inv = Random::MULTIPLIER;  // inverse of the (odd) multiplier modulo 2^64
  for (int i = 0; i < 6; i++) inv *= 2 - Random::MULTIPLIER * inv;
  uint64_t s = target;
  for (int64_t i = 0; i < k; i++) s = (s - Random::INCREMENT) * inv;
  return s;
}

}  // namespace

TEST(Generation, DrawTraceFollowsThePipelineForEachFeatureOnAndOff) {
  bool on[6] = {}, off[6] = {};
  for (uint64_t seed : {kSeedNone, kSeedBumpsOld, kSeedTerraces}) {
    GenRun run = generate(seed);
    const int64_t dirs = randomDirsFromLog(run.log);
    ASSERT_GE(dirs, 0) << run.log;
    GenModel m = modelGeneration(seed, dirs);
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectTraceMatches(run, m, dirs);
    const bool f[6] = {m.bumps, m.terraces, m.faults, m.oldCraters, m.newCraters, m.houses};
    for (int i = 0; i < 6; i++) (f[i] ? on : off)[i] = true;
    EXPECT_NE(run.log.find("computed   92160 erosion droplets in "), std::string::npos);
  }
  for (int i = 0; i < 6; i++) {
    EXPECT_TRUE(on[i]) << "feature " << i << " never on: choose other seeds";
    EXPECT_TRUE(off[i]) << "feature " << i << " never off: choose other seeds";
  }
}

TEST(Generation, GatesCompareTheExactDrawWithTheDoubleConstant) {
  // The fault gate is the third draw after the two rock layers when bumps and terraces are
  // skipped. 0.7f lies just below the double 0.7, so that gate passes; 0.3f lies above 0.3, so
  // a bumps gate drawing it skips.
  const int64_t bumpsGate = 1536 + 2 * (3 + 87376) + 1;
  auto craft = [&](uint32_t gateValue, int64_t k, auto acceptable) {
    for (uint64_t low = 0;; low++) {
      uint64_t s = stateDrawingAt((uint64_t)gateValue << 32 | low, k);
      Random r{s};
      for (int64_t i = 0; i < bumpsGate - 1; i++) r.next();
      if (acceptable(r)) return s;
    }
  };
  const uint32_t u07 = 3006477056u;  // (float)u * 2^-32 == 0.7f
  const uint32_t u03 = 1288490240u;  // == 0.3f
  ASSERT_EQ((float)u07 * 0x1p-32f, 0.7f);
  ASSERT_EQ((float)u03 * 0x1p-32f, 0.3f);
  const uint64_t faultSeed = craft(u07, bumpsGate + 2, [](Random r) {
    return r.nextFloat() >= 0.3f && r.nextFloat() >= 0.3f;  // bumps and terraces skipped
  });
  const uint64_t bumpSeed = craft(u03, bumpsGate, [](Random) { return true; });
  const uint64_t bumpSeedBelow = craft(u03 - 128, bumpsGate, [](Random) { return true; });

  for (uint64_t seed : {faultSeed, bumpSeed, bumpSeedBelow}) {
    GenRun run = generate(seed);
    const int64_t dirs = randomDirsFromLog(run.log);
    GenModel m = modelGeneration(seed, dirs);
    expectTraceMatches(run, m, dirs);
    if (seed == faultSeed) {
      EXPECT_TRUE(m.faults);
      EXPECT_FALSE(m.bumps || m.terraces);
      EXPECT_EQ(run.status[1].text, "Generating faults");
    }
    if (seed == bumpSeed) {
      EXPECT_FALSE(m.bumps);
    }
    if (seed == bumpSeedBelow) {
      EXPECT_TRUE(m.bumps);
    }
  }
}

namespace {
// The pipeline written out from its operations, one draw per statement.
void generateFromOperations() {
  auto u = [] { return gameRnd.nextFloat(); };
  auto n = [] { return gameRnd.next(); };
  initNoise();
  Vec4 c0 = Vec4(0.3f, 0.3f, 0.3f, 1.0f) + randomSignedVec(0.15f);
  ColorRamp r0 = makeColorGradient(c0, c0);
  addFractalLayer(&r0, 1, 0, 15, 255, 0.5f);
  Vec4 c1 = c0 + Vec4(0.2f, 0.2f, 0.2f, 0) + randomPositiveVec(0.4f);
  ColorRamp r1 = makeColorGradient(c1, c0);
  addFractalLayer(&r1, 1, 0, 20, 255, 0.5f);
  if ((double)u() < 0.3) {
    float a = 25 * u();
    addBumps(8, 0, a, 1.0f);
  }
  if ((double)u() < 0.3) {
    float a = 30 * u();
    addTerraces(8, 1, 0, a, 0.15f, 5, 4.0f);
  }
  if ((double)u() < 0.7) {
    int count = 5 + (int)(n() % 5);
    ColorRamp ramp = makeColorGradient(colorToVec4(0xC8967846u), colorToVec4(0x64963C0Fu));
    for (int i = 0; i < count; i++) {
      float angle = u() * 6.2831855f;
      float bias = 0.1f + 0.79999995f * u();
      float height = (u() + 1) * 10;
      float z = u() * 256;
      float x = u() * 256;
      addFault(&ramp, 1, x, z, cosF(angle), sinF(angle), height, bias, 255,
               heightMap);
    }
  }
  auto craters = [&](int count) {
    for (int i = 0; i < count; i++) {
      float depth = (u() + 1) * 0.5f;
      float radius = 15 * u() + 5;
      float z = 256 * u();
      float x = 256 * u();
      addCrater(heightMap, x, z, radius, depth);
    }
  };
  if ((double)u() < 0.3) craters(3 + (int)(n() % 20));
  erodeDroplets(92160, worldErosionParams());
  if ((double)u() < 0.3) craters(1 + (int)(n() % 5));
  if ((double)u() < 0.3) {
    int count = 10 + (int)(n() % 30);
    for (int i = 0; i < count; i++) {
      int variant = (int)(n() & 0xFFFF);
      int z = (int)n();
      int x = (int)n();
      placeBuilding(x, z, variant, heightMap, false);
    }
  }
  float r = centerHeights();
  (void)r;
  memcpy(prevWaterMap, waterMap, sizeof(waterMap));
  memcpy(targetHeightMap, heightMap, sizeof(heightMap));
}
}  // namespace

TEST(Generation, EqualsThePipelineWrittenOutFromItsOperations) {
  for (uint64_t seed : {kSeedNone, kSeedBumpsOld, kSeedTerraces}) {
    generate(seed);
    const uint64_t world = hashWorld(), end = gameRnd.state;
    gameRnd.state = seed;
    clearHeightmap();
    testing::internal::CaptureStdout();
    generateFromOperations();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hashWorld(), world) << seed;
    EXPECT_EQ(gameRnd.state, end) << seed;
  }
}

TEST(Generation, WorldPostConditions) {
  for (uint64_t seed : {kSeedNone, kSeedTerraces}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GenRun run = generate(seed);
    GenModel m = modelGeneration(seed, randomDirsFromLog(run.log));
    EXPECT_EQ(memcmp(targetHeightMap, heightMap, sizeof(heightMap)), 0);
    for (int i = 0; i < HMAP_CELLS; i++) {
      ASSERT_TRUE(std::isfinite(heightMap[i])) << i;
      ASSERT_EQ(waterMap[i].depth, 0.0f);
      ASSERT_EQ(waterMap[i].vx, 0.0f);
      ASSERT_EQ(waterMap[i].vz, 0.0f);
      ASSERT_EQ(waterMap[i].foam, 0.0f);
    }
    EXPECT_EQ(memcmp(prevWaterMap, waterMap, sizeof(waterMap)), 0);
    // the camera once, over the recentred land: heights run from -r to r
    ASSERT_EQ(run.camera.size(), 1u);
    const float r = run.camera[0].y();
    EXPECT_EQ(run.camera[0].x(), 0.0f);
    EXPECT_EQ(run.camera[0].z(), 0.0f);
    EXPECT_EQ(run.camera[0].w(), 1.0f);
    float lo, hi;
    getHeightRange(lo, hi);
    EXPECT_NEAR(lo, -r, 1e-3f);
    EXPECT_NEAR(hi, r, 1e-3f);
    EXPECT_GT(r, 1.0f);
    // tiles: land of type 1, building tiles only inside the placed houses' footprints
    std::vector<bool> footprint(HMAP_CELLS, false);
    for (const House& h : m.placed) {
      const BuildingTemplate& t = buildingTemplateFor(h.variant);
      ASSERT_NE(&t, &buildingTemplates[0]);  // a house, never the castle
      int x0, z0;
      buildingOrigin(t, h.x, h.z, x0, z0);
      for (int rr = 0; rr < t.h; rr++)
        for (int i = 0; i < t.w; i++) footprint[cellIndex(x0 + i, z0 + rr)] = true;
    }
    int buildingTiles = 0;
    for (int i = 0; i < HMAP_CELLS; i++) {
      const SurfaceTile& t = tileMap[i];
      if (t.isBuildingTile()) {
        buildingTiles++;
        ASSERT_TRUE(footprint[i]) << i;
        ASSERT_LE(t.pieceIndex(), 25u);
      } else {
        ASSERT_EQ(t.tileType(), 1u) << i;
      }
    }
    EXPECT_EQ(buildingTiles > 0, m.houses);
  }
}

TEST(Generation, SameStateSameWorldAndTheNextWorldContinues) {
  GenRun a = generate(kSeedTerraces);
  const uint64_t worldA = hashWorld();
  GenRun b = generate(kSeedTerraces);
  EXPECT_EQ(hashWorld(), worldA);
  EXPECT_EQ(b.endState, a.endState);
  // a second world from where the first left the generator
  clearHeightmap();
  testing::internal::CaptureStdout();
  generateWorld();
  testing::internal::GetCapturedStdout();
  const uint64_t second = hashWorld(), secondEnd = gameRnd.state;
  EXPECT_NE(second, worldA);
  GenRun c = generate(a.endState);
  EXPECT_EQ(hashWorld(), second);
  EXPECT_EQ(c.endState, secondEnd);
}

TEST(Generation, InitialWorldLogsTimeAndRangeAroundTheStatuses) {
  gameRnd.state = kSeedNone;
  HookRecorder rec;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(generateInitialWorld());
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_GE(rec.status.size(), 3u);
  EXPECT_EQ(rec.status.front().text, "Generating new world...");
  EXPECT_EQ(rec.status.front().progress, -1.0f);
  EXPECT_EQ(rec.status[1].text, "Adding basic rock");
  EXPECT_EQ(rec.status.back().text, "Computing shadows...");
  EXPECT_EQ(rec.status.back().progress, -1.0f);
  EXPECT_NE(log.find("generated hmap in "), std::string::npos);
  float lo, hi;
  getHeightRange(lo, hi);
  char line[128];
  snprintf(line, sizeof line, "ht range %g .. %g\n", lo, hi);
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST(Generation, RandomVectorsPutTheFirstDrawLast) {
  gameRnd.state = 1234;
  Random r{1234};
  const float u1 = r.nextFloat(), u2 = r.nextFloat(), u3 = r.nextFloat();
  Vec4 v = randomSignedVec(0.5f);
  EXPECT_EQ(v.x(), (2.0f * u3 - 1.0f) * 0.5f);
  EXPECT_EQ(v.y(), (2.0f * u2 - 1.0f) * 0.5f);
  EXPECT_EQ(v.z(), (2.0f * u1 - 1.0f) * 0.5f);
  EXPECT_EQ(v.w(), 0.0f);
  const float w1 = r.nextFloat(), w2 = r.nextFloat(), w3 = r.nextFloat();
  Vec4 p = randomPositiveVec(2.0f);
  EXPECT_EQ(p.x(), w3 * 2.0f);
  EXPECT_EQ(p.y(), w2 * 2.0f);
  EXPECT_EQ(p.z(), w1 * 2.0f);
  EXPECT_EQ(gameRnd.state, r.state);
}

TEST(Generation, CenterHeightsShiftsToASymmetricRange) {
  clearHeightmap();
  for (int i = 0; i < HMAP_CELLS; i++) heightMap[i] = (float)(i % 7) - 1.0f;  // -1 .. 5
  EXPECT_EQ(centerHeights(), 3.0f);
  float lo, hi;
  getHeightRange(lo, hi);
  EXPECT_EQ(lo, -3.0f);
  EXPECT_EQ(hi, 3.0f);
}

// A seed names a world on every machine: any change to what generation computes, from the
// order of draws to the last bit of a colour, shows here. Changing these values means
// changing every logged seed's world.
TEST(Generation, PinnedWorldsOfThreeSeeds) {
  const struct {
    uint64_t seed, world, endState;
  } pinned[] = {
      {12345, 0x273c3d66cfe5b1fcull, 0x66f5244c73b9ebf7ull},
      {1, 0x30c10c41666eff8cull, 0x9f8537dfffd21e5dull},
      {7, 0x7914eee61216c633ull, 0x89241e4f6747ec50ull},
  };
  for (const auto& p : pinned) {
    const GenRun run = generate(p.seed);
    EXPECT_EQ(hashWorld(), p.world) << p.seed << std::hex << " world 0x" << hashWorld();
    EXPECT_EQ(run.endState, p.endState) << p.seed << std::hex << " state 0x" << run.endState;
    EXPECT_EQ(run.camera.size(), 1u) << p.seed;
  }
}
