// The player: regeneration, damage, death and respawn, movement with ground collision, casting.
#include <cmath>

#include "foundation/input.h"
#include "gameplay/castle.h"
#include "gameplay/impacts.h"
#include "gameplay/player.h"
#include "gameplay/projectiles.h"
#include "gameplay/spells.h"
#include "gameplay/wyvern.h"
#include "gameplayTestSupport.h"
#include "terrain/hmWorld.h"

namespace {

class PlayerTest : public GameplayTest {
 protected:
  Player* p = nullptr;
  Mat4 camera = Mat4::identity();  // right +x, up +y, forward +z
  void SetUp() override {
    GameplayTest::SetUp();
    createPlayer();
    p = localPlayer;
    p->setPos(Vec4(100, 0, 100, 1));
    p->placeOnGround();
  }
  // One control step with the given move; the key states last for this step only.
  Vec4 control(Vec4 move = Vec4::zero(), float stepLength = 0.4f) {
    p->updateControl(0.05f, stepLength, &move, &camera, 0);
    clearInput();
    return move;
  }
  void click(int button) { pushInputEvent(INPUT_BUTTON_DOWN, button, 0, 0, 10, 10); }
};

TEST_F(PlayerTest, RegeneratesTenTimesFasterWithinFifteenUnitsOfItsCastle) {
  // At exactly 15 units the fast rate applies; just beyond it, the slow one.
  struct Case {
    float dx;
    float perSecond;
  };
  const Case cases[] = {{0.0f, 1.0f}, {15.0f, 1.0f}, {15.01f, 0.1f}, {-15.0f, 1.0f}};
  for (const Case& c : cases) {
    destroyWorldObjects();
    new CastleObject(Vec4(100.0f + c.dx, 0.5f, 100, 1), p);
    p->health = 10;
    control();
    EXPECT_NEAR(p->health, 10.0f + 0.05f * c.perSecond, 1e-5) << c.dx;
  }
  destroyWorldObjects();
  p->health = 10;
  control();
  EXPECT_EQ(p->distToCastle(), 512.0f);
  EXPECT_NEAR(p->health, 10.005f, 1e-6);
}

TEST_F(PlayerTest, HealthNeverExceedsItsMaximum) {
  new CastleObject(Vec4(100, 0.5f, 100, 1), p);
  p->health = 19.99f;
  control();
  EXPECT_EQ(p->health, 20.0f);
  control();
  EXPECT_EQ(p->health, 20.0f);
  EXPECT_EQ(p->healthRatio(), 1.0f);
}

TEST_F(PlayerTest, TheDistanceToTheCastleIsTakenAcrossTheSeam) {
  p->setPos(Vec4(255, 0.5f, 100, 1));
  new CastleObject(Vec4(1, 0.5f, 100, 1), p);
  EXPECT_NEAR(p->distToCastle(), 2.0f, 1e-4);
  p->health = 10;
  control();
  EXPECT_NEAR(p->health, 10.05f, 1e-5);
}

TEST_F(PlayerTest, DamageTintsKillsAtZeroAndIsIgnoredWhileDead) {
  p->health = 1;
  p->addDamage(1);
  EXPECT_TRUE(p->isDead());
  EXPECT_FALSE(p->isAlive());
  EXPECT_EQ(p->health, 0.0f);
  ASSERT_EQ(rec.tints.size(), 1u);
  EXPECT_VEC3_NEAR(rec.tints[0], 1, 0, 0, 0);
  EXPECT_FLOAT_EQ(rec.tints[0].w(), 0.9f);
  EXPECT_EQ(p->respawnTimer, 1.0f);
  p->addDamage(5);
  EXPECT_EQ(p->health, 0.0f);
  EXPECT_EQ(rec.tints.size(), 1u);
}

TEST_F(PlayerTest, ADeadPlayerFallsTintsTheScreenAndRespawnsOnAClickAfterOneSecond) {
  p->setPos(Vec4(100, 30, 100, 1));  // in the air
  p->addDamage(20);
  rec.tints.clear();
  // A click at 0.5 s does nothing.
  for (int i = 0; i < 10; i++) control();
  click(1);
  control();
  EXPECT_TRUE(p->isDead());
  EXPECT_EQ(rec.regenerateCalls, 0);
  EXPECT_EQ(rec.tints.size(), 11u);
  EXPECT_VEC3_NEAR(rec.tints.back(), 0.5f, 0, 0, 0);
  // It falls under gravity with damping.
  EXPECT_LT(p->position().y(), 30.0f);
  EXPECT_LT(p->velocity.y(), 0.0f);
  // The timer reaches 0 after 20 steps in all (float rounding may leave it a hair above).
  while (p->respawnTimer > 0) control();
  float fallSpeed = p->velocity.y();
  click(2);
  control();
  EXPECT_FALSE(p->isDead());
  EXPECT_EQ(p->health, 20.0f);
  EXPECT_EQ(rec.resetViewCalls, 1);
  EXPECT_EQ(rec.regenerateCalls, 1);  // no castle: a new world
  EXPECT_LE(p->respawnTimer, 0.0f);   // neither the timer...
  EXPECT_LT(p->velocity.y(), 0.0f);   // ...nor the velocity are reset by the respawn
  (void)fallSpeed;
}

// A water source that counts its updates; the regeneration below makes one, as the stone
// placement of a new world does.
class CountingSource : public WaterSource {
 public:
  int updates = 0;
  CountingSource() : WaterSource(Vec4(30, 0, 30, 1), 3, 1) {}
  void update(float dt) override {
    updates++;
    WaterSource::update(dt);
  }
};
CountingSource* madeByRegeneration = nullptr;

// The respawn's new world runs inside the player's control step, before the object step of the
// same update step: the old objects are purged before any list is walked, so the walk sees only
// the new world, each object once (the sanitizer build checks that nothing freed is touched).
TEST_F(PlayerTest, ARespawnWithoutACastleReplacesTheWorldBeforeTheObjectStep) {
  rec.onRegenerate = [] {
    destroyWorldObjects();
    madeByRegeneration = new CountingSource();
  };
  p->setPos(Vec4(100, 20, 100, 1));
  click(2);  // a castle missile flying level over the flat land: still in flight at the respawn
  control();
  ASSERT_NE(p->castleMissile, nullptr);
  spawnWyvern(Vec4(200, 40, 200, 0));
  new Fireball(Vec4(150, 60, 150, 1), Vec4(0, 1, 0, 0), p);
  addWaterSource(Vec4(60, 0, 60, 1), 3, 5);
  p->addDamage(20);
  auto updateStep = [&] {
    control();
    updateObjects(0.05f);
  };
  for (int i = 0; i < 25; i++) updateStep();
  ASSERT_TRUE(p->isDead());
  ASSERT_NE(p->castleMissile, nullptr);
  click(1);
  updateStep();
  EXPECT_FALSE(p->isDead());
  EXPECT_EQ(rec.regenerateCalls, 1);
  ASSERT_NE(madeByRegeneration, nullptr);
  EXPECT_EQ(madeByRegeneration->updates, 1);
  EXPECT_EQ(GameObj::instances.size(), 2);
  EXPECT_EQ(GameObj::instances[0], p);
  EXPECT_EQ(GameObj::instances[1], static_cast<GameObj*>(madeByRegeneration));
  EXPECT_EQ(p->castleMissile, nullptr);
  EXPECT_EQ(p->castle, nullptr);
  // The world goes on: the castle spell works again and the new source keeps stepping.
  click(2);
  updateStep();
  EXPECT_NE(p->castleMissile, nullptr);
  EXPECT_EQ(madeByRegeneration->updates, 2);
  madeByRegeneration = nullptr;
}

TEST_F(PlayerTest, RespawnAtTheCastleRestsOnItsLandAndWater) {
  flatWorld(1.0f);
  setWater(40, 60, 2.0f);
  new CastleObject(Vec4(40, 3, 60, 1), p);
  p->addDamage(20);
  for (int i = 0; i < 25; i++) control();
  click(1);
  control();
  EXPECT_EQ(rec.regenerateCalls, 0);
  EXPECT_VEC3_NEAR(p->position(), 40, 3.5f, 60, 1e-5);  // land 1 + water 2 + radius 0.5
}

TEST_F(PlayerTest, CtrlHeldBlocksCastingAndTheRespawnClick) {
  rec.guiMode = true;
  click(1);
  control();
  EXPECT_EQ(Fireball::instances.size(), 0);
  p->addDamage(20);
  for (int i = 0; i < 25; i++) control();
  click(1);
  control();
  EXPECT_TRUE(p->isDead());
  rec.guiMode = false;
  click(1);
  control();
  EXPECT_FALSE(p->isDead());
}

TEST_F(PlayerTest, BothButtonsInOneStepCastBothSpellsLeftFirstFromTheirSides) {
  p->setSpell(1, spellBar[1]);  // water globe on the right button
  p->setPos(Vec4(100, 20, 100, 1));
  click(1);
  click(2);
  control();
  ASSERT_EQ(Fireball::instances.size(), 1);
  ASSERT_EQ(Waterball::instances.size(), 1);
  // Cast from 2 units to the side and 2 ahead (+z), flying forward.
  const Vec4 pos = p->position();
  EXPECT_VEC3_NEAR(Fireball::instances[0]->position(), pos.x() - 2, pos.y(), pos.z() + 2, 1e-4);
  EXPECT_VEC3_NEAR(Waterball::instances[0]->position(), pos.x() + 2, pos.y(), pos.z() + 2, 1e-4);
  EXPECT_VEC3_NEAR(Fireball::instances[0]->velocity, 0, 0, 50, 1e-4);
  EXPECT_LT(GameObj::instances.size(), 4);  // the player, then left, then right
  EXPECT_EQ(GameObj::instances[1], Fireball::instances[0]);
  EXPECT_EQ(GameObj::instances[2], Waterball::instances[0]);
}

TEST_F(PlayerTest, ADeadPlayerCastsNothingAndEmptyButtonsCastNothing) {
  p->addDamage(20);
  click(1);
  control();
  EXPECT_EQ(Fireball::instances.size(), 0);
  p->health = 20;
  p->setSpell(0, nullptr);
  click(1);
  control();
  EXPECT_EQ(Fireball::instances.size(), 0);
}

TEST_F(PlayerTest, SetSpellTakesSlotsZeroAndOneOnly) {
  Spell* left = p->leftSpell;
  Spell* right = p->rightSpell;
  p->setSpell(2, spellBar[1]);
  p->setSpell(-1, spellBar[1]);
  EXPECT_EQ(p->leftSpell, left);
  EXPECT_EQ(p->rightSpell, right);
  p->setSpell(0, spellBar[2]);
  EXPECT_EQ(p->leftSpell, spellBar[2]);
}

TEST_F(PlayerTest, SetPosWrapsOntoTheWorld) {
  p->setPos(Vec4(300, 5, -10, 1));
  EXPECT_VEC3_NEAR(p->position(), 44, 5, 246, 0);
}

TEST_F(PlayerTest, AStillPlayerBuriedInTheGroundRisesOneStepLengthAtATime) {
  p->setPos(Vec4(100, -2.5f, 100, 1));  // the sphere's bottom 3 units deep
  for (int i = 0; i < 3; i++) {
    float y = p->position().y();
    Vec4 moved = control(Vec4::zero(), 0.4f);
    EXPECT_NEAR(p->position().y() - y, 0.4f, 1e-5);
    EXPECT_VEC3_NEAR(moved, 0, 0.4f, 0, 1e-5);
  }
  EXPECT_NEAR(p->velocity.y(), 8.0f, 1e-3);  // displacement / dt
}

TEST_F(PlayerTest, MovingIntoASteepWallClimbsAtMostTheMovesLength) {
  // A wall of height 50 from x = 102 on.
  for (int z = 0; z < 256; z++) {
    for (int x = 102; x < 140; x++) heightMap[cellIndex(x, z)] = 50;
  }
  p->setPos(Vec4(100.5f, 0.5f, 100, 1));
  const Vec4 start = p->position();
  p->collide(Vec4(1.0f, 0, 0, 0));
  const Vec4 moved = p->position() - start;
  // The move is lifted out of the ground but keeps its length: climbing costs distance.
  EXPECT_LE(length3(moved).x(), 1.0f + 1e-5f);
  EXPECT_GT(moved.y(), 0.5f);
  EXPECT_LT(moved.x(), 0.5f);
}

TEST_F(PlayerTest, MovingOverFlatLandKeepsTheMoveAndWrapsWithTheSeam) {
  p->setPos(Vec4(255.9f, 0.5f, 100, 1));
  Vec4 moved = control(Vec4(0.4f, 0, 0, 0));
  EXPECT_VEC3_NEAR(moved, 0.4f, 0, 0, 1e-4);
  EXPECT_NEAR(p->position().x(), 0.3f, 1e-3);
  // prevPos shifted alike: the interpolation runs from just below 0 to 0.3.
  Vec4 q;
  EXPECT_NEAR(p->interpPos(&q, 0.0f)->x(), -0.1f, 1e-3);
  EXPECT_NEAR(p->velocity.x(), 8.0f, 1e-2);
}

TEST_F(PlayerTest, TheBallTestUsesBothRadii) {
  const Vec4 c = p->position();
  EXPECT_TRUE(p->testBallColl(c + Vec4(1.5f, 0, 0, 0), 1.0f));
  EXPECT_FALSE(p->testBallColl(c + Vec4(1.51f, 0, 0, 0), 1.0f));
}

TEST_F(PlayerTest, AZeroStepIsAFatalAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Vec4 move = Vec4::zero();
  EXPECT_EXIT(p->updateControl(0.0f, 0.4f, &move, &camera, 0), testing::ExitedWithCode(100),
              "failed ASSERT\\(dt > 0\\)");
}

}  // namespace
