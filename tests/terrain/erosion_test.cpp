// Droplet erosion (against a plain transcription of the droplet rules, plus the flat-map, pit,
// overlay and zero-count cases and the summary line) and the processor flow erosion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/gameRnd.h"
#include "terrain/hmErosion.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"
#include "terrainTestSupport.h"

namespace {

// The droplet rules written out one by one, through ErosionParams' own operations.
void erodeDropletsReference(unsigned count, const ErosionParams& p) {
  // Neighbours such as cx + 1 = 256 are passed on as they are, so folding them back onto the map
  // is left to cellIndex.
  auto h = [](int x, int z) -> float& { return heightMap[cellIndex(x, z)]; };
  for (unsigned i = 0; i < count; i++) {
    // The mask keeps the low eight bits, 0 to 255. Separate statements fix the order of the draws,
    // x before z; swapping them would start the droplets elsewhere.
    const uint32_t x0 = gameRnd.next() & 255;
    const uint32_t z0 = gameRnd.next() & 255;
    float x = (float)x0, z = (float)z0, fx = 0, fz = 0;
    int cx = (int)x0, cz = (int)z0;
    float c00 = h(cx, cz), c10 = h(cx + 1, cz), c01 = h(cx, cz + 1), c11 = h(cx + 1, cz + 1);
    float H = c00, dx = 0, dz = 0, speed = 0, water = 1, sediment = 0;
    Vec4 carried = Vec4::zero();
    auto deposit = [&](float a) {
      // Splits the amount over the four corners by the droplet's place in the cell. With a = 8, fx
      // = 0.25 and fz = 0.5 the shares are 3, 1, 3 and 1, which add up to 8 again.
      const float s[4] = {a * (1 - fx) * (1 - fz), a * fx * (1 - fz), a * (1 - fx) * fz, a * fx * fz};
      const int at[4][2] = {{cx, cz}, {cx + 1, cz}, {cx, cz + 1}, {cx + 1, cz + 1}};
      for (int k = 0; k < 4; k++) {
        h(at[k][0], at[k][1]) += s[k];
        // This runs even for a zero share, which can still strip a tile's overlay; the flat-map
        // test depends on that.
        p.tintTile(tileMap[cellIndex(at[k][0], at[k][1])], carried, s[k]);
      }
    };
    for (int j = 0;;) {
      // Positive values point downhill: with 3 on the left corners and 2 on the right, gx = 6 - 4
      // = 2 and the droplet is drawn towards +x. The position inside the cell plays no part.
      float gx = (c00 + c01) - (c10 + c11), gz = (c00 + c10) - (c01 + c11);
      dx = gx + (dx - gx) * p.inertia;
      dz = gz + (dz - gz) * p.inertia;
      float len = std::sqrt(dx * dx + dz * dz);
      // Without a usable slope there is nothing to normalise, so a random direction is drawn. This
      // costs one extra draw, and the tests compare the generator's state afterwards.
      if (len <= 1.1920929e-7f) {
        float angle = 6.2831855f * gameRnd.nextFloat();
        sinCosF(angle, &dz, &dx);
      } else {
        dx /= len;
        dz /= len;
      }
      float nx = x + dx, nz = z + dz;
      int ncx = floorInt(nx), ncz = floorInt(nz);
      float nfx = nx - ncx, nfz = nz - ncz;
      // The new corners are read before this step deposits or erodes, and are carried into the
      // next step without rereading. Moving the reads later would change the results.
      float n00 = h(ncx, ncz), n10 = h(ncx + 1, ncz), n01 = h(ncx, ncz + 1), n11 = h(ncx + 1, ncz + 1);
      float Hn = (n00 * (1 - nfx) + n10 * nfx) * (1 - nfz) + (n01 * (1 - nfx) + n11 * nfx) * nfz;
      if (Hn >= H) {
        // The small extra puts the filled level just above the next point. From H = 5 to Hn = 5.2
        // the rise is 0.201, H becomes 5.201 and the drop below is 0.001 instead of zero.
        float rise = Hn - H + 0.001f;
        // Too little sediment to fill the step ends the path. On flat land a fresh droplet has
        // none, so it stops here on its first step after a deposit of zero.
        if (rise >= sediment) {
          deposit(sediment);
          break;
        }
        deposit(rise);
        sediment -= rise;
        H += rise;
        // With no speed the capacity below is zero, so the same step goes on to deposit part of
        // what is still carried.
        speed = 0;
      }
      float drop = H - Hn;
      // minSlope keeps some capacity on nearly level ground. Speed starts at zero, so a droplet
      // cannot pick anything up on its first step.
      float capacity = std::max(p.minSlope, drop) * speed * water * p.capacityFactor;
      float energy;
      if (sediment - capacity >= 0) {
        float amount = (sediment - capacity) * p.depositionRate;
        deposit(amount);
        sediment -= amount;
        energy = drop + amount;
      } else {
        // Taking less than the drop keeps drop - amount positive, so the square root for the speed
        // never gets a negative argument from this branch.
        float amount = std::min((capacity - sediment) * p.erosionRate, 0.99f * drop);
        for (int r = cz - 1; r <= cz + 2; r++)
          for (int c = cx - 1; c <= cx + 2; c++) {
            // The weight falls to zero at distance 2. Exactly on a cell it is 1, with 0.75 for the
            // four direct neighbours and 0.5 for the four diagonal ones: 6 in all, so about 0.955
            // of amount leaves the ground.
            float w = 1 - ((c - x) * (c - x) + (r - z) * (r - z)) * 0.25f;
            if (w <= 0) continue;
            float R = w * 0.15915494f * amount;
            h(c, r) -= R;
            // Uses the sediment from before this step, as it is raised only after the loop. The
            // call also changes the tile, since mixColor can clear its overlay.
            carried = p.mixColor(carried, tileMap[cellIndex(c, r)], sediment, R);
          }
        sediment += amount;
        energy = drop - amount;
      }
      speed = std::sqrt(2 * p.gravity * energy + speed * speed);
      water = water * (1 - p.evaporation);
      // Position and fractions move on only here, because the deposits above must land in the cell
      // being left, not the one being entered.
      x = nx, z = nz, cx = ncx, cz = ncz, fx = nfx, fz = nfz, H = Hn;
      c00 = n00, c10 = n10, c01 = n01, c11 = n11;
      if (++j == 1024) break;
    }
  }
}

// Holds a byte-exact copy of heights and tiles. The tests keep these objects static because they
// are large for a stack: the heights of 256 x 256 cells alone take 256 KB.
struct Saved {
  float heights[HMAP_CELLS];
  SurfaceTile tiles[HMAP_CELLS];
  void save() {
    memcpy(heights, heightMap, sizeof(heights));
    memcpy(tiles, tileMap, sizeof(tiles));
  }
  void restore() const {
    memcpy(heightMap, heights, sizeof(heights));
    memcpy(tileMap, tiles, sizeof(tiles));
  }
};

// Random colours and overlays of every kind on the tiles.
void scatterTiles(uint32_t seed) {
  Random r{seed};
  for (SurfaceTile& t : tileMap) {
    t.color = r.next();
    uint32_t kind = r.next() % 3;
    t.overlay = kind ? r.next() : 0;
    // Replaces only the kind bits and keeps the other flags. Kind 0 goes with an empty overlay, so
    // the tiles stay consistent.
    t.flags = (t.flags & ~TILE_KIND_MASK) | kind << TILE_KIND_SHIFT;
  }
}

// The first two draws of the returned state give start cell (x, z).
uint64_t stateStartingAt(uint32_t x, uint32_t z) {
  // Tries states one after another until one fits, with no upper limit. About one state in 65536
  // gives a particular cell, so the search is short.
  for (uint64_t s = 1;; s++) {
    Random r{s};
    uint32_t a = r.next() & 255;
    uint32_t b = r.next() & 255;
    if (a == x && b == z) return s;
  }
}

std::string erodeCapturingLog(unsigned count, const ErosionParams& p) {
  testing::internal::CaptureStdout();
  erodeDroplets(count, p);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Droplets, EqualTheDropletRulesWrittenOut) {
  static Saved start;
  struct Case {
    const char* name;
    ErosionParams params;
    unsigned count;
  } cases[] = {{"world", worldErosionParams(), 30000}, {"defaults", ErosionParams(), 8000}};
  for (const Case& c : cases) {
    clearHeightmap();
    fillRandomRelief(21, 12.0f);
    scatterTiles(4);
    start.save();
    // The reference and each build start from the same state and land, so any difference comes
    // from the droplet code itself.
    gameRnd.state = 99;
    erodeDropletsReference(c.count, c.params);
    const uint64_t refState = gameRnd.state;
    static Saved expect;
    expect.save();

    // every build of the droplet loop the processor can run
    for (DropletCode code : {DropletCode::Best, DropletCode::Sse2, DropletCode::Avx2}) {
      // Running AVX2 code on a processor without it would crash the test program, so that build is
      // skipped there.
      if (code == DropletCode::Avx2 && !__builtin_cpu_supports("avx2")) continue;
      start.restore();
      gameRnd.state = 99;
      testing::internal::CaptureStdout();
      if (code == DropletCode::Best)
        erodeDroplets(c.count, c.params);
      else
        erodeDropletsWith(code, c.count, c.params, nullptr);
      testing::internal::GetCapturedStdout();
      const int n = (int)code;
      EXPECT_EQ(gameRnd.state, refState) << c.name << n;
      // Compares bits, not nearby values, so the reference must keep its order of float
      // operations; even regrouping a sum there can break this.
      EXPECT_EQ(memcmp(heightMap, expect.heights, sizeof(heightMap)), 0) << c.name << n;
      EXPECT_EQ(memcmp(tileMap, expect.tiles, sizeof(tileMap)), 0) << c.name << n;
      // Guards against an empty pass: without it, two loops that both did nothing would count as
      // equal.
      EXPECT_NE(memcmp(heightMap, start.heights, sizeof(heightMap)), 0) << c.name << n;
    }
  }
}

TEST(Droplets, ZeroDropletsDrawNothingAndTheSummaryDividesByNothing) {
  clearHeightmap();
  fillRandomRelief(2, 5.0f);
  const uint64_t h = hashWorld();
  gameRnd.state = 5;
  std::string log = erodeCapturingLog(0, worldErosionParams());
  EXPECT_EQ(gameRnd.state, 5u);
  EXPECT_EQ(hashWorld(), h);
  EXPECT_NE(log.find("computed       0 erosion droplets in "), std::string::npos) << log;
  EXPECT_NE(log.find(" ms, 0 droplets/s\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  0.00 average path length, 0 long paths cut, 0 random directions picked\n"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("nan"), std::string::npos);
  EXPECT_EQ(log.find("inf"), std::string::npos);
}

TEST(Droplets, OnAFlatMapEachDropletPicksADirectionAndEnds) {
  clearHeightmap();
  for (float& h : heightMap) h = 3.0f;
  for (int i = 0; i < HMAP_CELLS; i++) {
    tileMap[i].setOverlay(0xFF102030u, i % 2 ? OVERLAY_KIND_KEEP : OVERLAY_KIND_SCORCH);
  }
  const uint64_t seed = stateStartingAt(40, 50);
  gameRnd.state = seed;
  std::string log = erodeCapturingLog(100, worldErosionParams());
  // Three draws for each of the 100 droplets: two for the start cell and one for the random
  // direction, after which the path ends.
  EXPECT_EQ(drawsBetween(seed, gameRnd.state), 300);
  for (float h : heightMap) ASSERT_EQ(h, 3.0f);
  EXPECT_NE(log.find("  0.00 average path length, 0 long paths cut, 100 random directions picked"),
            std::string::npos) << log;
  // the first droplet started on cell (40, 50): its corners lose a scorch overlay, keep kind 1
  for (int z : {50, 51})
    for (int x : {40, 41}) {
      const SurfaceTile& t = tileMap[cellIndex(x, z)];
      // Odd cells were given the kept overlay and even ones the scorch. The 2 x 2 corners hold two
      // of each, so both outcomes are checked.
      if (cellIndex(x, z) % 2) {
        EXPECT_EQ(t.overlayKind(), OVERLAY_KIND_KEEP);
        EXPECT_EQ(t.overlay, 0xFF102030u);
      } else {
        EXPECT_EQ(t.overlayKind(), 0u);
        EXPECT_EQ(t.overlay, 0u);
      }
      EXPECT_EQ(t.color, 0xFF808080u);  // a zero share leaves the colour
    }
}

TEST(Droplets, ADropletInAPitFillsItAndStops) {
  clearHeightmap();
  // a bowl around (128, 128), flat land elsewhere
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      float r2 = (float)((x - 128) * (x - 128) + (z - 128) * (z - 128));
      // The bowl is 8 deep in the middle and reaches 0 at radius 20, so it joins the flat land
      // without a step.
      heightMap[cellIndex(x, z)] = r2 < 400.0f ? (r2 - 400.0f) * 0.02f : 0.0f;
    }
  static Saved before;
  before.save();
  // Twelve cells from the centre the height is (144 - 400) * 0.02 = -5.12, which leaves a slope to
  // run down.
  gameRnd.state = stateStartingAt(140, 128);  // on the bowl's side
  std::string log = erodeCapturingLog(1, worldErosionParams());
  EXPECT_NE(log.find(" 0 long paths cut"), std::string::npos) << log;
  float bottomBefore = 1e9f, bottomAfter = 1e9f;
  double changedOutside = 0;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      int i = cellIndex(x, z);
      float r2 = (float)((x - 128) * (x - 128) + (z - 128) * (z - 128));
      if (r2 < 9.0f) {
        bottomBefore = std::min(bottomBefore, before.heights[i]);
        bottomAfter = std::min(bottomAfter, heightMap[i]);
      }
      if (r2 > 30.0f * 30.0f) changedOutside += std::fabs(heightMap[i] - before.heights[i]);
    }
  EXPECT_GT(bottomAfter, bottomBefore);  // sediment dropped at the bottom
  EXPECT_EQ(changedOutside, 0.0);        // it never left the bowl
}

TEST(Droplets, APathThatNeverEndsIsCutAfter1024Steps) {
  clearHeightmap();
  // Comparisons with NaN are false, so neither the flat-ground test nor the uphill test that ends
  // a path can succeed, and only the step limit remains.
  for (float& h : heightMap) h = NAN;  // no comparison ever ends it
  gameRnd.state = 3;
  std::string log = erodeCapturingLog(2, worldErosionParams());
  EXPECT_NE(log.find("droplet #0 path is too long!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("droplet #1 path is too long!\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  1024.00 average path length, 2 long paths cut"), std::string::npos) << log;
}

TEST(Droplets, ProgressEvery16384Droplets) {
  clearHeightmap();
  fillRandomRelief(8, 3.0f);
  HookRecorder rec;
  erodeCapturingLog(40000, worldErosionParams());
  // Droplets 16384 and 32768 are the multiples below 40000. There is no report for droplet 0.
  ASSERT_EQ(rec.status.size(), 2u);
  EXPECT_EQ(rec.status[0].text, "Calculating erosion");
  EXPECT_EQ(rec.status[0].progress, (16384.0f + 0.5f) / 40000.0f);
  EXPECT_EQ(rec.status[1].progress, (32768.0f + 0.5f) / 40000.0f);
  EXPECT_GE(rec.status[0].draws, 2 * 16384);  // two per droplet plus random directions
}

TEST(Droplets, ErosionParamColourOperations) {
  ErosionParams p = worldErosionParams();
  SurfaceTile t{0xFF000000u, 0xFFFFFFFFu, 1u | 2u << TILE_KIND_SHIFT};
  Vec4 e = p.erodedColor(t);  // black blended with the tint by 0.2
  EXPECT_FLOAT_EQ(e.x(), 0.2f);
  EXPECT_FLOAT_EQ(e.y(), 0.16f);
  EXPECT_FLOAT_EQ(e.w(), 0.8f + 0.04f);
  Vec4 m = p.mixColor(Vec4(1, 1, 1, 1), t, 3.0f, 1.0f);
  // Three parts carried and one part eroded: 0.75 * 1 plus 0.25 * 0.2, the eroded red from above.
  EXPECT_FLOAT_EQ(m.x(), 0.75f + 0.05f);
  EXPECT_EQ(t.overlay, 0u);
  EXPECT_EQ(t.overlayKind(), 0u);
  t.setOverlay(0x11223344u, OVERLAY_KIND_KEEP);
  p.tintTile(t, Vec4(1, 1, 1, 1), 1e9f);  // a large share: fully the carried colour
  EXPECT_EQ(t.color, 0xFFFFFFFFu);
  EXPECT_EQ(t.overlay, 0x11223344u);
}

// ---- flow erosion ----------------------------------------------------------------------------

TEST(FlowErosion, FlatLandStaysAndNothingIsDrawn) {
  clearHeightmap();
  for (float& h : heightMap) h = 1.5f;
  gameRnd.state = 17;
  HookRecorder rec;
  testing::internal::CaptureStdout();
  erodeFlowCpu(3, LT_NONE);
  std::string log = testing::internal::GetCapturedStdout();
  // Unlike the droplets, flow erosion draws no random direction on flat land, so the state must be
  // unchanged.
  EXPECT_EQ(gameRnd.state, 17u);
  for (float h : heightMap) ASSERT_EQ(h, 1.5f);
  ASSERT_EQ(rec.status.size(), 3u);
  EXPECT_EQ(rec.status[1].text, "Calculating erosion");
  // Progress is taken at the middle of an iteration: for the second of three, (1 + 0.5) / 3.
  EXPECT_EQ(rec.status[1].progress, 1.5f / 3.0f);
  EXPECT_NE(log.find("computed     3 erosion flow iterations in "), std::string::npos) << log;
  EXPECT_NE(log.find("  0 random directions picked\n"), std::string::npos) << log;
}

TEST(FlowErosion, ZeroIterationsKeepTheLand) {
  clearHeightmap();
  fillRandomRelief(6, 4.0f);
  const uint64_t h = hashWorld();
  testing::internal::CaptureStdout();
  erodeFlowCpu(0, 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(hashWorld(), h);
}

TEST(FlowErosion, ARidgeWearsDownAndTheStacksRecordIt) {
  clearHeightmap();
  fillDefaultLayers();
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) heightMap[cellIndex(x, z)] = 20.0f - 0.5f * std::fabs((float)x - 128.0f);
  double before = 0;
  for (float v : heightMap) before += v;
  const float peak = landHeightCell(128, 7);
  testing::internal::CaptureStdout();
  erodeFlowCpu(20, 3);
  testing::internal::GetCapturedStdout();
  for (float v : heightMap) ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(landHeightCell(128, 7), peak);  // the crest lost material
  int pushed = 0, cut = 0;
  for (const LayerStack& s : layerMap) {
    if (s.layerType(0) == 3) pushed++;
    if (s.layerType(0) == 1 && s.thickness[0] < 5000) cut++;
  }
  EXPECT_GT(pushed, 0);  // deposits went on as layer type 3
  EXPECT_GT(cut, 0);     // removals came off the default top layer
  (void)before;
}

TEST(FlowErosionDeath, LayerTypeOutOfRangeIsFatal) {
  // The call runs in a child process that must exit with code 100 and print the message on stderr.
  // The parentheses are escaped because the text is matched as a regular expression.
  EXPECT_EXIT(erodeFlowCpu(1, 17), testing::ExitedWithCode(100),
              "failed ASSERT\\(layer_type>=LT_NONE && layer_type<=LT_SNOW\\)");
}
