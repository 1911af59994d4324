// Projectiles: flight, lifetime, ground and water hits, the wrap, and each class's world edit
// with its draws from the generator.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gameplay/castle.h"
#include "gameplay/impacts.h"
#include "gameplay/projectiles.h"
#include "gameplayTestSupport.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"

namespace {

// Projectiles are created on a small test world, then either stepped through the object list or
// told directly that they hit something, and the tests read the result from the world arrays, the
// object lists and the recorded debug boxes. Expected values come from arithmetic on speed and
// step length, or from making the same ground edit by hand. The world arrays, the object lists and
// the generator state are globals, so a test that runs several cases must clear objects and
// rebuild or reseed between them, or one case would leak into the next.
class ProjectilesTest : public GameplayTest {};

// Hash of every world array a projectile may edit.
uint64_t worldHash() {
  // Each byte is xored in and then multiplied, so its position counts as well as its value. The
  // raw bytes are compared, not the numbers: 0.0f and -0.0f hash differently. The sizeof calls
  // cover the full data only while the four maps are declared as arrays, not pointers.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(heightMap, sizeof heightMap);
  mix(targetHeightMap, sizeof targetHeightMap);
  mix(waterMap, sizeof waterMap);
  mix(tileMap, sizeof tileMap);
  return h;
}

// A world with some relief, water and colour, so that every edit shows.
void roughWorld() {
  flatWorld(0.0f);
  for (int z = 0; z < 256; z++) {
    for (int x = 0; x < 256; x++) {
      const int i = cellIndex(x, z);
      // Land and target start equal, with heights between -5 and 5. The result depends only on x
      // and z, so repeated calls can be compared by hash.
      heightMap[i] = targetHeightMap[i] = 3.0f * std::sin(x * 0.1f) + 2.0f * std::cos(z * 0.13f);
      // Grey that brightens with x under full alpha: x = 32 gives 0xFF202020. The largest x, 255,
      // gives 0xFFFFFF, so the product never spills into the alpha byte.
      tileMap[i].color = 0xFF000000u | (uint32_t)(x * 0x10101);
      if ((x + z) % 7 == 0) waterMap[i].depth = 0.3f;
    }
  }
}

using Factory = std::function<GameObj*(Vec4, Vec4)>;

struct Kind {
  const char* name;
  Factory make;
};

// The table is built once, on first use. The makers pass no owner, and the caller need not keep
// the returned pointer, since a new object is reachable through GameObj::instances.
const std::vector<Kind>& allKinds() {
  static const std::vector<Kind> kinds = {
      {"Fireball", [](Vec4 p, Vec4 d) { return new Fireball(p, d, nullptr); }},
      {"Waterball", [](Vec4 p, Vec4 d) { return new Waterball(p, d, nullptr); }},
      {"FaultMissile", [](Vec4 p, Vec4 d) { return new FaultMissile(p, d, nullptr); }},
      {"HouseMissile", [](Vec4 p, Vec4 d) { return new HouseMissile(p, d, nullptr); }},
      {"CraterMissile", [](Vec4 p, Vec4 d) { return new CraterMissile(p, d, nullptr); }},
      {"HillMissile", [](Vec4 p, Vec4 d) { return new HillMissile(p, d, nullptr); }},
      {"PitMissile", [](Vec4 p, Vec4 d) { return new PitMissile(p, d, nullptr); }},
      {"WaterSourceMissile", [](Vec4 p, Vec4 d) { return new WaterSourceMissile(p, d, nullptr); }},
      {"WaterSinkMissile", [](Vec4 p, Vec4 d) { return new WaterSinkMissile(p, d, nullptr); }},
      {"CastleMissile", [](Vec4 p, Vec4 d) { return new CastleMissile(p, d, nullptr); }},
  };
  return kinds;
}

TEST_F(ProjectilesTest, ConstructionSetsTheSharedFields) {
  Fireball* f = new Fireball(Vec4(300, 10, -20, 1), Vec4(3, 0, 4, 0), nullptr);
  // Wrapping adds or subtracts 256 on x and z: 300 becomes 44 and -20 becomes 236. The direction
  // (3, 0, 4) has length 5, so it is scaled to (0.6, 0, 0.8) before the speed of 50 gives (30, 0,
  // 40).
  EXPECT_VEC3_NEAR(f->position(), 44, 10, 236, 0);
  EXPECT_VEC3_NEAR(f->velocity, 30, 0, 40, 1e-4);
  // The lifetime follows from range over speed: 192 / 50 = 3.84 seconds.
  EXPECT_FLOAT_EQ(f->lifetime, 3.84f);
  EXPECT_EQ(f->speed, 50.0f);
  EXPECT_EQ(f->getRadius(), 0.5f);
  EXPECT_EQ(f->range, 192.0f);
  EXPECT_EQ(f->color.argb, 0xFFFF8800u);
}

TEST_F(ProjectilesTest, AProjectileThatRunsOutLeavesTheWorldUnchanged) {
  roughWorld();
  for (const Kind& k : allKinds()) {
    const uint64_t before = worldHash();
    const uint64_t rnd = gameRnd.state;
    GameObj* o = k.make(Vec4(50, 30, 50, 1), Vec4(0, 1, 0, 0));  // straight up: never returns
    (void)o;
    // A lifetime of 3.84 s at 0.05 s a step is 76.8 steps, so the object is still there after 76
    // and gone after the 77th. A change of speed or range moves both counts.
    stepObjects(76);
    EXPECT_EQ(GameObj::instances.size(), 1) << k.name;
    stepObjects(1);
    EXPECT_EQ(GameObj::instances.size(), 0) << k.name;
    EXPECT_EQ(worldHash(), before) << k.name;
    // Running out must not draw from the generator, or a missed shot would shift the random
    // results of whatever draws next.
    EXPECT_EQ(gameRnd.state, rnd) << k.name;
    EXPECT_EQ(WaterSource::instances.size() + CastleObject::instances.size(), 0) << k.name;
  }
}

TEST_F(ProjectilesTest, AZeroDirectionStaysWhereItWasCastThenVanishes) {
  Waterball* w = new Waterball(Vec4(50, 10, 50, 1), Vec4::zero(), nullptr);
  // Normalising a zero vector must not divide by its length, which would put NaN into the
  // position. The lifetime still runs, so 10 + 67 = 77 steps end it.
  EXPECT_VEC3_NEAR(w->velocity, 0, 0, 0, 0);
  stepObjects(10);
  EXPECT_VEC3_NEAR(w->position(), 50, 10, 50, 0);
  stepObjects(67);
  EXPECT_EQ(Waterball::instances.size(), 0);
  EXPECT_EQ(waterMap[cellIndex(50, 50)].depth, 0.0f);
}

TEST_F(ProjectilesTest, LaunchedInsideTheGroundItHitsInItsFirstStepTwoAndAHalfUnitsOn) {
  Fireball* f = new Fireball(Vec4(50, -3, 50, 1), Vec4(1, 0, 0, 0), nullptr);
  (void)f;
  // The move comes before the ground test: 50 + 50 * 0.05 = 52.5 is where it hits. Cells 50 and 55
  // both lie 2.5 from there, outside the burn radius of 2.
  updateObjects(0.05f);
  EXPECT_EQ(Fireball::instances.size(), 0);
  // burnGround around (52.5, 50) with radius 2: cells 51..54 of row 50, not 50.
  EXPECT_EQ(tileMap[cellIndex(50, 50)].overlayKind(), 0u);
  EXPECT_EQ(tileMap[cellIndex(52, 50)].overlayKind(), 2u);
  EXPECT_EQ(tileMap[cellIndex(53, 50)].overlayKind(), 2u);
  EXPECT_EQ(tileMap[cellIndex(55, 50)].overlayKind(), 0u);
}

TEST_F(ProjectilesTest, TheGroundIsTestedOnlyWhereEachMoveEnds) {
  // A one-cell ridge of height 5 at x = 61; a fireball whose bottom flies at height 4 touches
  // it only with its centre within 60.3 .. 61.7.
  for (int z = 0; z < 256; z++) heightMap[cellIndex(61, z)] = 5;
  // One step covers 2.5 units while the touching band is only 1.4 wide, so the ball can pass it:
  // 60.2 falls 0.1 short and 62.7 is 1.0 beyond.
  new Fireball(Vec4(57.7f, 4.5f, 50, 1), Vec4(1, 0, 0, 0), nullptr);  // 60.2, then 62.7
  stepObjects(2);
  EXPECT_EQ(Fireball::instances.size(), 1);
  EXPECT_NEAR(Fireball::instances[0]->position().x(), 62.7f, 1e-3);
  clearAllObjects();
  new Fireball(Vec4(58.3f, 4.5f, 50, 1), Vec4(1, 0, 0, 0), nullptr);  // 60.8: on the ridge
  stepObjects(1);
  EXPECT_EQ(Fireball::instances.size(), 0);
}

TEST_F(ProjectilesTest, WaterCountsAsGroundAndAFireballBoilsItOff) {
  setWater(60, 60, 1.0f);
  // The ball's bottom is at 0.9 - 0.5 = 0.4, under the water surface but above the bed, so only
  // the water can cause this hit.
  new Fireball(Vec4(60, 0.9f, 60, 1), Vec4::zero(), nullptr);
  updateObjects(0.05f);
  EXPECT_EQ(Fireball::instances.size(), 0);
  EXPECT_EQ(waterMap[cellIndex(60, 60)].depth, 0.0f);
  EXPECT_EQ(tileMap[cellIndex(60, 60)].overlayKind(), 0u);  // the bed is not burnt
  EXPECT_EQ(tileMap[cellIndex(60, 60)].overlay, 0u);
  EXPECT_EQ(tileMap[cellIndex(61, 60)].overlayKind(), 2u);  // the dry bank is
  // A second fireball on the same spot scorches it.
  new Fireball(Vec4(60, 0.2f, 60, 1), Vec4::zero(), nullptr);
  // With the cell now dry, the ball has to reach the land itself: its bottom is at 0.2 - 0.5 =
  // -0.3.
  updateObjects(0.05f);
  EXPECT_EQ(tileMap[cellIndex(60, 60)].overlayKind(), 2u);
}

TEST_F(ProjectilesTest, CrossingTheSeamShiftsThePreviousPositionAlike) {
  testCameraPos = Vec4(2, 20, 50, 1);
  Fireball* f = new Fireball(Vec4(255, 20, 50, 1), Vec4(1, 0, 0, 0), nullptr);
  updateObjects(0.05f);
  EXPECT_NEAR(f->position().x(), 1.5f, 1e-4);
  // The move ends at 257.5, which wraps to 1.5, and 255 becomes -1 with it. Left at 255, the
  // previous position would put the half-step cube at 128.25, across the world, instead of at
  // 0.25.
  EXPECT_NEAR(f->prevPos.x(), -1.0f, 1e-4);
  renderObjectsDebug(0.025f);  // half a step
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_VEC3_NEAR(rec.boxes[0].centre, 0.25f, 20, 50, 1e-4);
  EXPECT_EQ(rec.boxes[0].halfSize, 0.5f);
  EXPECT_EQ(rec.boxes[0].color, 0xFFFF8800u);
}

TEST_F(ProjectilesTest, TheDebugCubeIsDrawnAtTheCopyNearestTheCamera) {
  testCameraPos = Vec4(250, 0, 50, 1);
  new Waterball(Vec4(3, 20, 50, 1), Vec4::zero(), nullptr);
  renderObjectsDebug(0.0f);
  ASSERT_EQ(rec.boxes.size(), 1u);
  // From the camera at 250, x = 3 is 247 away but its copy at 3 + 256 = 259 only 9.
  EXPECT_VEC3_NEAR(rec.boxes[0].centre, 259, 20, 50, 1e-4);
  EXPECT_EQ(rec.boxes[0].color, 0xFF1166FFu);
}

TEST_F(ProjectilesTest, TheBallTestIsNotTakenOnTheTorus) {
  Fireball* f = new Fireball(Vec4(255.5f, 0, 0, 1), Vec4::zero(), nullptr);
  // These centres are 1 apart over the seam but 255 by plain subtraction, which is what counts
  // here. A caller that wants hits across the seam must first shift one position to the copy
  // nearest the other. The second centre is 1.5 away, exactly the sum of the radii, and touching
  // counts.
  EXPECT_FALSE(f->testBallColl(Vec4(0.5f, 0, 0, 1), 1.0f));
  EXPECT_TRUE(f->testBallColl(Vec4(254.0f, 0, 0, 1), 1.0f));
}

TEST_F(ProjectilesTest, OnlyTheFireballReactsToObjects) {
  Fireball* f = new Fireball(Vec4(10, 20, 10, 1), Vec4::zero(), nullptr);
  Waterball* w = new Waterball(Vec4(10, 20, 10, 1), Vec4::zero(), nullptr);
  // Both handlers are given null, so neither may dereference the object it hit. The hit only marks
  // the fireball, which is why its flag can still be read afterwards.
  f->onHitObject(nullptr);
  w->onHitObject(nullptr);
  EXPECT_EQ(f->deleted, 1);
  EXPECT_EQ(w->deleted, 0);
}

// Each class's ground edit, compared with the same edit made directly from the same generator
// state, and the number of draws it takes.
TEST_F(ProjectilesTest, EachImpactMakesItsEditWithItsDraws) {
  const Vec4 at(100.3f, 2.0f, 80.6f, 1);
  const Vec4 dir(0.6f, -0.2f, 0.8f, 0);
  struct Case {
    const char* name;
    int draws;
    std::function<GameObj*()> make;
    std::function<void(Vec4 pos, Vec4 vel)> expected;
  };
  const Case cases[] = {
      {"Fireball", 0, [&] { return new Fireball(at, dir, nullptr); },
       [](Vec4 p, Vec4) { burnGround(p, 2); }},
      {"Waterball", 0, [&] { return new Waterball(at, dir, nullptr); },
       [](Vec4 p, Vec4) { addWaterSphere(p, 5); }},
      // Two draws of its own and the one addFault takes.
      {"FaultMissile", 3, [&] { return new FaultMissile(at, dir, nullptr); },
       [](Vec4 p, Vec4 v) {
         // The order of the draws is part of the expected result: the first feeds the 0.4 + 0.2 *
         // u1 term, the second the 3 * (1 + u2) term. They are separate statements because C++
         // does not fix the order in which arguments are evaluated.
         const float u1 = gameRnd.nextFloat();
         const float u2 = gameRnd.nextFloat();
         const ColorRamp ramp = makeColorGradient(colorToVec4(ArgbColor(0xC8967846u)),
                                                  colorToVec4(ArgbColor(0x64963C0Fu)));
         addFault(&ramp, 1, p.x(), p.z(), v.x(), v.z(), 3.0f * (1.0f + u2), 0.4f + 0.2f * u1,
                  255, targetHeightMap);
       }},
      {"HouseMissile", 1, [&] { return new HouseMissile(at, dir, nullptr); },
       [](Vec4 p, Vec4) {
         const int variant = (int)(gameRnd.next() & 1);
         // The hit point (100.3, 80.6) is rounded to the nearest cell, (100, 81), not truncated.
         placeBuilding(100, 81, variant, targetHeightMap, false);
         (void)p;
       }},
      {"CraterMissile", 2, [&] { return new CraterMissile(at, dir, nullptr); },
       [](Vec4 p, Vec4) {
         const float u1 = gameRnd.nextFloat();
         const float u2 = gameRnd.nextFloat();
         // Both maps get the same crater from one pair of draws. Drawing again for the target
         // would break the count of 2 and make the land drift towards a different shape.
         addCrater(heightMap, p.x(), p.z(), 5.0f * (1.0f + u1), 0.5f * (1.0f + u2));
         addCrater(targetHeightMap, p.x(), p.z(), 5.0f * (1.0f + u1), 0.5f * (1.0f + u2));
       }},
      {"HillMissile", 0, [&] { return new HillMissile(at, dir, nullptr); },
       [](Vec4 p, Vec4) { raiseTarget(p, 10, 0.5f); }},
      {"PitMissile", 0, [&] { return new PitMissile(at, dir, nullptr); },
       [](Vec4 p, Vec4) { raiseTarget(p, 10, -0.5f); }},
  };
  for (const Case& c : cases) {
    roughWorld();
    gameRnd.state = 777;
    GameObj* m = c.make();
    // Position and velocity are read before the hit, so the direct edit gets the same inputs. The
    // hit is called without a step, so the missile has not moved from its start.
    const Vec4 pos = m->position();
    const Vec4 vel = static_cast<Projectile*>(m)->velocity;
    m->onHitGround();
    EXPECT_EQ(m->deleted, 1) << c.name;
    EXPECT_EQ(drawsBetween(777, gameRnd.state), c.draws) << c.name;
    const uint64_t got = worldHash();
    roughWorld();
    const uint64_t untouched = worldHash();
    gameRnd.state = 777;
    c.expected(pos, vel);
    EXPECT_EQ(got, worldHash()) << c.name;
    // Equal hashes alone would also pass if both sides did nothing, so the edit must differ from
    // the untouched world too.
    EXPECT_NE(got, untouched) << c.name;
    clearAllObjects();
  }
}

TEST_F(ProjectilesTest, TheHouseVariantIsTheLowBitOfItsDraw) {
  // Variant 0 is the 4 x 4 house, variant 1 the 4 x 10 one: the footprint tells them apart.
  for (uint64_t seed = 1; seed < 6; seed++) {
    flatWorld(0);
    gameRnd.state = seed;
    // A second generator with the same state foretells the missile's draw without advancing
    // gameRnd.
    Random copy{seed};
    const int variant = (int)(copy.next() & 1);
    HouseMissile* m = new HouseMissile(Vec4(100, 0, 100, 1), Vec4::zero(), nullptr);
    m->onHitGround();
    // Cell (100, 96) lies in the 4 x 10 footprint only.
    EXPECT_EQ(tileMap[cellIndex(100, 96)].isBuildingTile(), variant == 1) << seed;
    EXPECT_TRUE(tileMap[cellIndex(100, 100)].isBuildingTile()) << seed;
    EXPECT_EQ(heightMap[cellIndex(100, 100)], 0.0f);  // only the target is stamped
    clearAllObjects();
  }
}

TEST_F(ProjectilesTest, WaterSourceAndSinkMissilesLeaveSources) {
  const uint64_t rnd = gameRnd.state;
  WaterSourceMissile* a = new WaterSourceMissile(Vec4(30, 0, 30, 1), Vec4::zero(), nullptr);
  a->onHitGround();
  ASSERT_EQ(WaterSource::instances.size(), 1);
  EXPECT_EQ(WaterSource::instances[0]->rate, 5.0f);
  EXPECT_EQ(WaterSource::instances[0]->radius, 3.0f);
  WaterSinkMissile* b = new WaterSinkMissile(Vec4(80, 0, 30, 1), Vec4::zero(), nullptr);
  b->onHitGround();
  ASSERT_EQ(WaterSource::instances.size(), 2);
  // A sink is a WaterSource with a negative rate, so it shares the list with real sources and only
  // the sign tells them apart.
  EXPECT_EQ(WaterSource::instances[1]->rate, -5.0f);
  EXPECT_EQ(a->deleted + b->deleted, 2);
  EXPECT_EQ(gameRnd.state, rnd);  // neither draws
}

}  // namespace
