// Wyverns: construction and its draws, the spawner, steering, bites, fireball hits, death,
// the fall, burial, the on/off switch, and what they emit for drawing.
#include <cmath>
#include <vector>

#include "gameplay/gameplayHooks.h"
#include "gameplay/player.h"
#include "gameplay/projectiles.h"
#include "gameplay/wyvern.h"
#include "gameplayTestSupport.h"
#include "terrain/hmWorld.h"

namespace {

class WyvernTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    monsterSpawnTimer = 1000;  // no spawns unless a test wants them
  }
};

bool finite3(Vec4 v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// A target that sits wherever it is told and counts the damage it takes.
class Dummy : public GameObj {
 public:
  Vec4 at;
  float damage = 0;
  int hits = 0;
  explicit Dummy(Vec4 p) : at(p) {}
  Vec4* getPos(Vec4* out) override {
    *out = at;
    return out;
  }
  float getRadius() override { return 0.5f; }
  void addDamage(float a) override {
    damage += a;
    hits++;
  }
};

TEST_F(WyvernTest, ConstructionLaysTheBodyOutWithFortyNineDraws) {
  for (uint64_t seed : {1ull, 2ull, 3ull, 12345ull, 99ull}) {
    gameRnd.state = seed;
    WyvernMonster* w = spawnWyvern(Vec4(40, 5, 60, 0));
    EXPECT_EQ(drawsBetween(seed, gameRnd.state), 49) << seed;
    // The colour scheme is the low two bits of the draw after the 48 of the body.
    Random r{seed};
    for (int i = 0; i < 48; i++) r.next();
    const uint32_t heads[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFFCC00u, 0xFFFFFFFFu};
    const uint32_t tails[4] = {0xFF002288u, 0xFF884400u, 0xFF008822u, 0xFF888888u};
    const uint32_t n = r.next() & 3;
    EXPECT_EQ(w->headColor.argb, heads[n]) << seed;
    EXPECT_EQ(w->tailColor.argb, tails[n]) << seed;
    // Head at the given point, the first step towards +x, about 1 unit between segments.
    EXPECT_VEC3_NEAR(w->segments[0], 40, 5, 60, 0);
    EXPECT_GT(w->segments[1].x(), 40.0f);
    for (int i = 1; i < 16; i++) {
      EXPECT_NEAR(length3(w->segments[i] - w->segments[i - 1]).x(), 1.0f, 1e-3);
      EXPECT_EQ(lane(w->segments[i], 0), lane(w->prevSegments[i], 0));
    }
    EXPECT_EQ(w->health, 20.0f);
    EXPECT_EQ(w->segmentCount, 16);
    EXPECT_EQ(w->target, nullptr);  // no player in this test
    clearAllObjects();
  }
}

TEST_F(WyvernTest, TheSpawnerMakesOneTenUnitsBelowARandomCellEveryFiveSeconds) {
  for (int z = 0; z < 256; z++) {
    for (int x = 0; x < 256; x++) heightMap[cellIndex(x, z)] = (float)(x + 2 * z) * 0.01f;
  }
  createPlayer();
  monsterSpawnTimer = 5.0f;
  // The timer runs down in 100 steps; the wyvern comes in the step after.
  stepObjects(100);
  EXPECT_EQ(WyvernMonster::instances.size(), 0);
  const uint64_t before = gameRnd.state;
  Random r{before};
  const int x = (int)(r.next() & 255);
  const int z = (int)(r.next() & 255);
  // Build the expected wyvern from the same state, without the spawner.
  updateMonsterSpawner(0.05f);
  ASSERT_EQ(WyvernMonster::instances.size(), 1);
  WyvernMonster* w = WyvernMonster::instances[0];
  EXPECT_EQ(drawsBetween(before, gameRnd.state), 2 + 49);
  EXPECT_VEC3_NEAR(w->segments[0], x, heightMap[cellIndex(x, z)] - 10.0f, z, 1e-5);
  EXPECT_EQ(w->target, localPlayer);
  EXPECT_EQ(monsterSpawnTimer, 5.0f);
}

TEST_F(WyvernTest, AtMostThreeLiveWyvernsAndADeadOneDoesNotCount) {
  monsterSpawnTimer = 0;
  for (int i = 0; i < 3; i++) {
    updateMonsterSpawner(0.05f);
    monsterSpawnTimer = 0;
  }
  EXPECT_EQ(WyvernMonster::instances.size(), 3);
  const uint64_t state = gameRnd.state;
  updateMonsterSpawner(0.05f);
  EXPECT_EQ(WyvernMonster::instances.size(), 3);
  EXPECT_EQ(gameRnd.state, state);   // nothing drawn
  EXPECT_EQ(monsterSpawnTimer, 0.0f);  // stays expired: the test repeats every step
  WyvernMonster::instances[1]->addDamage(20);
  updateMonsterSpawner(0.05f);
  EXPECT_EQ(WyvernMonster::instances.size(), 4);
}

TEST_F(WyvernTest, TheSwitchRemovesEveryWyvernAndStopsTheSpawnerUntilSwitchedBack) {
  WyvernMonster* a = spawnWyvern(Vec4(10, 5, 10, 0));
  WyvernMonster* b = spawnWyvern(Vec4(60, 5, 10, 0));
  WyvernMonster* c = spawnWyvern(Vec4(90, 5, 10, 0));
  c->addDamage(20);  // dead and falling: removed too
  toggleMonsters();
  EXPECT_EQ(monstersEnabled, 0);
  EXPECT_EQ(a->deleted + b->deleted + c->deleted, 3);
  monsterSpawnTimer = 0;
  stepObjects(3);
  EXPECT_EQ(WyvernMonster::instances.size(), 0);
  toggleMonsters();
  EXPECT_EQ(monstersEnabled, 1);
  updateObjects(0.05f);  // the timer has long expired: at once
  EXPECT_EQ(WyvernMonster::instances.size(), 1);
}

TEST_F(WyvernTest, TheFirstDecisionWandersWithoutAnAttackDraw) {
  createPlayer();
  localPlayer->setPos(Vec4(128, 30, 128, 1));
  WyvernMonster* w = spawnWyvern(Vec4(100, 30, 100, 0));
  const uint64_t before = gameRnd.state;
  w->updateLogic(0.05f);
  // The timer draw and one try of three draws, accepted at once with a zero velocity.
  EXPECT_EQ(drawsBetween(before, gameRnd.state), 4);
  EXPECT_EQ(w->attacking, 0);
  Random r{before};
  EXPECT_FLOAT_EQ(w->decisionTimer, 0.5f + 3.5f * r.nextFloat() - 0.0f);
  const float u1 = r.nextFloat(), u2 = r.nextFloat(), u3 = r.nextFloat();
  (void)u1;
  const float d = 10 + 50 * u2;
  EXPECT_NEAR(std::sqrt(w->targetOffset.x() * w->targetOffset.x() +
                        w->targetOffset.z() * w->targetOffset.z()),
              d, 1e-3);
  EXPECT_FLOAT_EQ(w->targetOffset.y(), 40.0f * u3);  // not climbing: above the target
  EXPECT_NEAR(length3(w->velocity).x(), 8.0f, 0.01f);
  EXPECT_TRUE(finite3(w->velocity));
}

TEST_F(WyvernTest, AWyvernFlyingAwayTriesFivePointsAndKeepsTheFifth) {
  createPlayer();
  localPlayer->setPos(Vec4(128, 30, 128, 1));
  // 100 units beyond the target, flying straight away: every candidate point (at most 60 units
  // from the target) lies behind it, and flying away means no attack draw.
  WyvernMonster* w = spawnWyvern(Vec4(128, 30, 228, 0));
  w->velocity = Vec4(0, 0, 8, 0);
  const uint64_t before = gameRnd.state;
  w->updateLogic(0.05f);
  EXPECT_EQ(drawsBetween(before, gameRnd.state), 1 + 5 * 3);
  Random r{before};
  for (int i = 0; i < 13; i++) r.next();
  r.nextFloat();
  const float u2 = r.nextFloat();
  const float u3 = r.nextFloat();
  EXPECT_NEAR(std::sqrt(w->targetOffset.x() * w->targetOffset.x() +
                        w->targetOffset.z() * w->targetOffset.z()),
              10 + 50 * u2, 1e-3);
  EXPECT_FLOAT_EQ(w->targetOffset.y(), 40.0f * u3);
}

TEST_F(WyvernTest, AnAttackRunDivesAtTwentyAndGoesOnPastThePoint) {
  createPlayer();
  localPlayer->setPos(Vec4(128, 30, 128, 1));
  // Find a generator state whose first float draw starts an attack (u < 0.2).
  uint64_t seed = 1;
  for (;; seed++) {
    Random r{seed};
    if (r.nextFloat() < 0.2) break;
  }
  WyvernMonster* w = spawnWyvern(Vec4(100, 30, 128, 0));
  w->velocity = Vec4(8, 0, 0, 0);  // heading for the player: not flying away
  w->decisionTimer = 0;
  gameRnd.state = seed;
  w->updateLogic(0.05f);
  EXPECT_EQ(w->attacking, 1);
  EXPECT_EQ(drawsBetween(seed, gameRnd.state), 4);
  EXPECT_FLOAT_EQ(w->decisionTimer, 3.0f - 0.0f);
  EXPECT_NEAR(length3(w->targetOffset).x(), 1.0f, 1e-3);
  EXPECT_NEAR(length3(w->velocity).x(), 20.0f, 0.02f);
  // Within 2 units of its point, the run continues 60 units along the flight direction.
  const Vec4 v = w->velocity;
  w->segments[0] = localPlayer->position() + w->targetOffset + Vec4(1, 0, 0, 0);
  w->updateLogic(0.05f);
  EXPECT_FLOAT_EQ(w->decisionTimer, 2.0f);
  EXPECT_VEC3_NEAR(w->targetOffset, 60 * v.x() / 20, 60 * v.y() / 20, 60 * v.z() / 20, 0.1f);
}

TEST_F(WyvernTest, TheHeadingTurnsAtMostAboutNineDegreesPerStep) {
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  w->velocity = Vec4(8, 0, 0, 0);
  w->decisionTimer = 100;
  w->targetOffset = Vec4(100, 50, 140, 0);  // straight to the side (+z) of the head
  w->updateLogic(0.05f);
  const Vec4 dir = normalize3(w->velocity);
  EXPECT_NEAR(dir.x(), 0.9875f, 1e-3);
  EXPECT_GT(dir.z(), 0.0f);
}

TEST_F(WyvernTest, ASteeringPointOnTheHeadGivesNoNaNVelocity) {
  // The point (target origin + offset) coincides with the head exactly.
  for (Vec4 v : {Vec4::zero(), Vec4(0, 0, 8, 0)}) {
    WyvernMonster* w = spawnWyvern(Vec4(10, 50, 20, 0));
    w->velocity = v;
    w->decisionTimer = 100;
    w->targetOffset = Vec4(10, 50, 20, -1);  // (0, 0, 0, 1) + offset = the head
    w->updateLogic(0.05f);
    ASSERT_TRUE(finite3(w->velocity));
    EXPECT_NEAR(length3(w->velocity).x(), 8.0f, 0.01f);
    EXPECT_EQ(w->decisionTimer, 0.0f);  // wandering: decide again next step
    for (int i = 0; i < 200; i++) updateObjects(0.05f);
    for (int i = 0; i < 16; i++) ASSERT_TRUE(finite3(w->segments[i]));
    clearAllObjects();
  }
}

TEST_F(WyvernTest, APlayerTouchedIsBittenAtMostEveryHalfSecond) {
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  Dummy* d = new Dummy(w->segments[0]);
  w->target = d;
  std::vector<int> biteSteps;
  for (int step = 1; step <= 40; step++) {
    d->at = w->segments[0];
    const int before = d->hits;
    w->update(0.05f);
    if (d->hits != before) biteSteps.push_back(step);
  }
  ASSERT_GE(biteSteps.size(), 3u);
  EXPECT_EQ(biteSteps[0], 1);
  for (size_t i = 1; i < biteSteps.size(); i++) EXPECT_GE(biteSteps[i] - biteSteps[i - 1], 10);
  EXPECT_EQ(d->damage, (float)biteSteps.size());
}

TEST_F(WyvernTest, TheRealPlayerLosesOneHealthPerBite) {
  createPlayer();
  localPlayer->setPos(Vec4(100, 50, 100, 1));
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  w->decisionTimer = 100;
  w->targetOffset = Vec4::zero();
  w->update(0.05f);
  EXPECT_EQ(localPlayer->health, 19.0f);
  EXPECT_FLOAT_EQ(w->biteCooldown, 0.5f);
}

TEST_F(WyvernTest, AFireballTouchingAWyvernCostsOneHealthAndIsDestroyed) {
  WyvernMonster* a = spawnWyvern(Vec4(100, 50, 100, 0));
  WyvernMonster* b = spawnWyvern(Vec4(100, 50, 102, 0));
  a->decisionTimer = b->decisionTimer = 100;
  a->targetOffset = Vec4(100, 50, 100, 0);
  b->targetOffset = Vec4(100, 50, 102, 0);
  // Between the two heads: both bodies reach it.
  new Fireball(Vec4(100, 50, 101, 1), Vec4::zero(), nullptr);
  updateObjects(0.05f);
  EXPECT_EQ(a->health, 19.0f);
  EXPECT_EQ(b->health, 19.0f);
  EXPECT_EQ(Fireball::instances.size(), 0);
}

TEST_F(WyvernTest, AHitPushesTheBodyAway) {
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  for (int i = 0; i < 16; i++) w->segments[i] = Vec4(100.0f + i, 50, 100, 0);
  w->decisionTimer = 5;
  w->onHit(Vec4(100, 50, 99, 1));
  EXPECT_EQ(w->health, 19.0f);
  EXPECT_EQ(w->decisionTimer, 0.0f);  // decides again
  // Segment 0 was 1 unit away: moved 1 unit straight away from the hit.
  EXPECT_VEC3_NEAR(w->segments[0], 100, 50, 101, 1e-3);
  // Segment 10 was sqrt(101) away: moved 1/101 units.
  const Vec4 moved = w->segments[10] - Vec4(110, 50, 100, 0);
  EXPECT_NEAR(length3(moved).x(), 1.0f / 101.0f, 1e-5);
}

TEST_F(WyvernTest, TheTwentiethHitKillsItBlackensItAndItFalls) {
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  w->velocity = Vec4(8, 0, 0, 0);
  for (int i = 0; i < 19; i++) w->onHit(Vec4(100, 80, 100, 1));
  EXPECT_TRUE(w->isAlive());
  EXPECT_EQ(w->healthRatio(), 1.0f / 20.0f);
  w->onHit(Vec4(100, 80, 100, 1));
  EXPECT_TRUE(w->isDead());
  EXPECT_EQ(w->headColor.argb, 0u);
  EXPECT_EQ(w->tailColor.argb, 0u);
  EXPECT_VEC3_NEAR(w->segments[0] - w->prevSegments[0], 0.4f, 0, 0, 1e-5);
  w->onHit(Vec4(100, 80, 100, 1));  // a carcass takes no more damage
  EXPECT_EQ(w->health, 0.0f);
  const float y = w->segments[8].y();
  stepObjects(10);
  EXPECT_LT(w->segments[8].y(), y - 0.1f);
}

TEST_F(WyvernTest, NaNHealthCountsAsDead) {
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  w->health = NAN;
  EXPECT_TRUE(w->isDead());
  EXPECT_FALSE(w->isAlive());
}

TEST_F(WyvernTest, ADeadWyvernIsRemovedOnceBuriedThreeUnitsDeep) {
  WyvernMonster* w = spawnWyvern(Vec4(100, -1, 100, 0));
  for (int i = 0; i < 16; i++) w->segments[i] = w->prevSegments[i] = Vec4(100.0f + i, -1, 100, 0);
  w->addDamage(20);
  int steps = 0;
  while (WyvernMonster::instances.size() == 1 && steps < 500) {
    updateObjects(0.05f);
    steps++;
    if (WyvernMonster::instances.size() == 1) {
      float top = -1e9f;
      for (int i = 0; i < 16; i++) top = std::max(top, w->segments[i].y());
      ASSERT_GE(top, -3.0f);  // still there only while the highest segment is above -3
      // The middle falls fastest.
      ASSERT_LE(w->segments[8].y(), w->segments[0].y() + 1e-4f);
    }
  }
  EXPECT_EQ(WyvernMonster::instances.size(), 0);
  EXPECT_GT(steps, 1);
}

TEST_F(WyvernTest, TheBallTestWrapsOnTheTorus) {
  WyvernMonster* w = spawnWyvern(Vec4(255.5f, 50, 100, 0));
  for (int i = 0; i < 16; i++) w->segments[i] = Vec4(255.5f - i, 50, 100, 0);
  EXPECT_TRUE(w->testBallColl(Vec4(0.4f, 50, 100, 1), 0.5f));
  EXPECT_FALSE(w->testBallColl(Vec4(1.1f, 50, 100, 1), 0.5f));
}

TEST_F(WyvernTest, TheChainWrapsAsOneWithItsHead) {
  WyvernMonster* w = spawnWyvern(Vec4(255.8f, 50, 100, 0));
  for (int i = 0; i < 16; i++) w->segments[i] = w->prevSegments[i] = Vec4(255.8f - i, 50, 100, 0);
  w->decisionTimer = 100;
  w->targetOffset = Vec4(300, 50, 100, 0);  // far ahead in +x
  w->velocity = Vec4(8, 0, 0, 0);
  w->update(0.05f);
  EXPECT_NEAR(w->segments[0].x(), 0.2f, 1e-3);
  EXPECT_NEAR(w->segments[1].x(), -0.8f, 1e-3);  // the body stays behind the head
  EXPECT_NEAR(w->prevSegments[0].x(), -0.2f, 1e-3);
}

TEST_F(WyvernTest, DrawingQueuesHeadSpineAndTailRecordsAndSixteenShadowSpheres) {
  testCameraPos = Vec4(100, 0, 100, 1);
  WyvernMonster* w = spawnWyvern(Vec4(100, 50, 100, 0));
  for (int i = 0; i < 16; i++) {
    w->prevSegments[i] = Vec4(100.0f + i, 50, 100, 0);
    w->segments[i] = Vec4(100.0f + i, 52, 100, 0);
  }
  w->render(0.025f, 0.5f);
  // Head, bodies 0 to 13, tail, body 14.
  ASSERT_EQ(rec.order.size(), 17u);
  EXPECT_EQ(rec.order[0], wyvernHeadBatch);
  for (int i = 1; i <= 14; i++) EXPECT_EQ(rec.order[i], wyvernBodyBatch) << i;
  EXPECT_EQ(rec.order[15], wyvernTailBatch);
  EXPECT_EQ(rec.order[16], wyvernBodyBatch);
  // The head frame: forward from segment 1 to segment 0 (-x), at the interpolated head.
  const Mat4& head = rec.simple[0].m;
  EXPECT_VEC3_NEAR(head.rows[2], -1, 0, 0, 1e-3);
  EXPECT_VEC3_NEAR(head.rows[3], 100, 51, 100, 1e-5);
  EXPECT_VEC3_NEAR(head.rows[1], 0, 1, 0, 1e-3);
  EXPECT_EQ(rec.simple[0].color, w->headColor.argb);
  const Mat4& tail = rec.simple[1].m;
  EXPECT_VEC3_NEAR(tail.rows[2], -1, 0, 0, 1e-3);
  EXPECT_VEC3_NEAR(tail.rows[3], 115, 51, 100, 1e-5);
  EXPECT_VEC3_NEAR(tail.rows[0], -lane(head.rows[0], 0), -lane(head.rows[0], 1),
                   -lane(head.rows[0], 2), 1e-3);
  EXPECT_EQ(rec.simple[1].color, w->tailColor.argb);
  // A straight chain: each piece runs from point i + 1 (parameter 0) back to point i.
  const Recorded::Spline& s3 = rec.splines[3];
  EXPECT_VEC3_NEAR(s3.rows[0], 104, 51, 100, 1e-4);
  EXPECT_VEC3_NEAR(s3.rows[1], -1, 0, 0, 1e-4);  // 0.5 (b - d)
  EXPECT_VEC3_NEAR(s3.rows[2], 0, 0, 0, 1e-4);
  EXPECT_VEC3_NEAR(s3.rows[3], 0, 0, 0, 1e-4);
  // Colour 0 is the tail-side end's: the head end of piece 0 has the head's colour, and every
  // piece starts with the colour its tail-side neighbour ends with.
  EXPECT_EQ(rec.splines[0].color1, vec4ToColor(colorToVec4(w->headColor)).argb);
  EXPECT_EQ(rec.splines[14].color0,
            vec4ToColor(lerp(colorToVec4(w->headColor), colorToVec4(w->tailColor), 15.0f / 16))
                .argb);
  for (int i = 0; i + 1 < 15; i++) EXPECT_EQ(rec.splines[i].color0, rec.splines[i + 1].color1) << i;

  w->renderShadow(0.025f, 0.5f);
  ASSERT_EQ(rec.shadowCasters.size(), 16u);
  for (int i = 0; i < 16; i++) {
    EXPECT_VEC3_NEAR(rec.shadowCasters[i], 100.0f + i, 51, 100, 1e-4);
    EXPECT_EQ(rec.shadowCasters[i].w(), 1.0f);
  }
}

TEST_F(WyvernTest, DrawingUsesTheCopyOfTheChainNearestTheCamera) {
  testCameraPos = Vec4(250, 0, 100, 1);
  WyvernMonster* w = spawnWyvern(Vec4(3, 50, 100, 0));
  for (int i = 0; i < 16; i++) w->segments[i] = w->prevSegments[i] = Vec4(3.0f + i, 50, 100, 0);
  w->render(0.0f, 0.0f);
  EXPECT_VEC3_NEAR(rec.simple[0].m.rows[3], 259, 50, 100, 1e-4);
  w->renderShadow(0.0f, 0.0f);
  EXPECT_VEC3_NEAR(rec.shadowCasters[15], 274, 50, 100, 1e-4);
}

}  // namespace
