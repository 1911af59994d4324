// The castle spell, the castle missile and the castle that restamps itself every second.
#include "gameplay/castle.h"
#include "gameplay/player.h"
#include "gameplay/spells.h"
#include "gameplayTestSupport.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"

namespace {

// Adds a player to the flat, dry world of GameplayTest, so localPlayer and its two spells exist
// before each test body runs.
class CastleTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    // Must follow the base SetUp, which destroys all objects and spells and would take the player
    // with it.
    createPlayer();
  }
  void cast(Vec4 from, Vec4 dir) { localPlayer->rightSpell->castSpell(from, dir, localPlayer); }
  // Target height at grid point (i, r) of the castle footprint with origin (x0, z0).
  static float& gridTarget(int x0, int z0, int i, int r) {
    return targetHeightMap[cellIndex(x0 + i, z0 + r)];
  }
};

TEST_F(CastleTest, TheRightButtonHoldsTheCastleSpell) {
  EXPECT_STREQ(localPlayer->rightSpell->name, "Castle");
  EXPECT_EQ(CastleSpell::instances.size(), 1);
}

TEST_F(CastleTest, ALandingMissileFoundsTheCastleInTheSameStepAndItStampsInTheNext) {
  cast(Vec4(100.4f, 0.3f, 60.6f, 1), Vec4(0, -1, 0, 0));
  ASSERT_NE(localPlayer->castleMissile, nullptr);
  EXPECT_EQ(localPlayer->castleMissile->player, localPlayer);
  // One step carries the missile from 0.3 above the land into it. Castle missiles are updated
  // after castles, so the castle made here misses this step's walk and still has firstStamp set.
  updateObjects(0.05f);
  ASSERT_NE(localPlayer->castle, nullptr);
  EXPECT_EQ(localPlayer->castleMissile, nullptr);
  EXPECT_EQ(CastleMissile::instances.size(), 0);
  CastleObject* c = localPlayer->castle;
  EXPECT_EQ(c->owner, localPlayer);
  EXPECT_EQ(c->firstStamp, 1);
  EXPECT_EQ(targetHeightMap[cellIndex(100, 61)], 0.0f);  // nothing stamped yet

  // First stamp, without keeping the volume: on flat land at 0 the grid is the template.
  updateObjects(0.05f);
  EXPECT_EQ(c->firstStamp, 0);
  const BuildingTemplate& t = buildingTemplates[0];
  // The missile's x 100.4 and z 60.6 round to cell (100, 61). The footprint reaches 9 cells to
  // each side, so its origin is (91, 52) and its last point (109, 70).
  const int x0 = 100 - 9, z0 = 61 - 9;
  for (int r = 0; r <= t.h; r++) {
    for (int i = 0; i <= t.w; i++) ASSERT_EQ(gridTarget(x0, z0, i, r), t.heightAt(i, r));
  }
  EXPECT_TRUE(tileMap[cellIndex(x0, z0)].isBuildingTile());
  EXPECT_EQ(heightMap[cellIndex(100, 61)], 0.0f);  // the land follows through the morph

  // Every 20 steps from then on, keeping the volume: a lump put on one grid point is spread
  // over the footprint, exactly 1 unit on each of the 19 x 19 points.
  gridTarget(x0, z0, 3, 3) += 361.0f;
  // Steps 1 to 19 after the first stamp must leave the lump alone; at 0.05 s each, the 20th
  // completes the second.
  for (int k = 1; k < 20; k++) {
    updateObjects(0.05f);
    ASSERT_EQ(gridTarget(x0, z0, 3, 3), t.heightAt(3, 3) + 361.0f) << k;
  }
  // This stamp restores the template's shape but keeps the sum of the heights: 361 extra units
  // over 361 points lift each one by 1, the lumped point included.
  updateObjects(0.05f);
  for (int r = 0; r <= t.h; r++) {
    for (int i = 0; i <= t.w; i++) ASSERT_NEAR(gridTarget(x0, z0, i, r), t.heightAt(i, r) + 1, 1e-4);
  }
}

TEST_F(CastleTest, TheCastleSpellRefusesWhileAMissileFliesOrACastleStands) {
  cast(Vec4(50, 20, 50, 1), Vec4(1, 0, 0, 0));
  CastleMissile* m = localPlayer->castleMissile;
  ASSERT_NE(m, nullptr);
  cast(Vec4(50, 20, 50, 1), Vec4(1, 0, 0, 0));
  EXPECT_EQ(CastleMissile::instances.size(), 1);
  EXPECT_EQ(localPlayer->castleMissile, m);
  // Removes the missile and clears the player's link to it but keeps the player, so the refusal
  // below can only come from the castle.
  destroyWorldObjects();
  new CastleObject(Vec4(10, 0, 10, 1), localPlayer);
  cast(Vec4(50, 20, 50, 1), Vec4(1, 0, 0, 0));
  EXPECT_EQ(CastleMissile::instances.size(), 0);
  EXPECT_EQ(localPlayer->castleMissile, nullptr);
}

TEST_F(CastleTest, WithoutAPlayerTheCastleSpellDoesNothingAndAMissileWithoutOneOnlyVanishes) {
  // Fetched first because destroyAllObjects nulls localPlayer, while the spells outlive it.
  Spell* spell = localPlayer->rightSpell;
  destroyAllObjects();
  spell->castSpell(Vec4(50, 20, 50, 1), Vec4(1, 0, 0, 0), nullptr);
  EXPECT_EQ(CastleMissile::instances.size(), 0);
  // Starts 1 below the land with no velocity, so it lands in its first step. That step also frees
  // it, so m must not be dereferenced afterwards.
  CastleMissile* m = new CastleMissile(Vec4(50, -1, 50, 1), Vec4::zero(), nullptr);
  updateObjects(0.05f);
  EXPECT_EQ(CastleObject::instances.size(), 0);
  (void)m;
}

TEST_F(CastleTest, AMissileOverADeepValleyFoundsNothingAndTheSpellWorksAgainAtOnce) {
  flatWorld(-1000.0f);
  cast(Vec4(50, 20, 50, 1), Vec4(1, -0.1f, 0, 0));
  // 77 steps are 3.85 s, just past the missile's lifetime of 3.84 s, and the land at -1000 is far
  // out of its reach. It ends by running out, which must clear castleMissile or the next cast
  // would be refused.
  stepObjects(77);
  EXPECT_EQ(localPlayer->castle, nullptr);
  EXPECT_EQ(localPlayer->castleMissile, nullptr);
  cast(Vec4(50, 20, 50, 1), Vec4(1, 0, 0, 0));
  EXPECT_NE(localPlayer->castleMissile, nullptr);
}

TEST_F(CastleTest, ACastleOnALakeRidesOnTheWater) {
  for (int z = 30; z < 40; z++) {
    for (int x = 30; x < 40; x++) setWater(x, z, 3.0f);
  }
  CastleObject* c = new CastleObject(Vec4(35, -2, 35, 1), localPlayer);
  updateObjects(0.05f);
  EXPECT_FLOAT_EQ(c->position().y(), 3.0f);
  Vec4 q;
  // Interpolating with 0 gives the state before the step, hence the starting height of -2 and not
  // the 3 of the water surface.
  EXPECT_FLOAT_EQ(c->interpPos(&q, 0.0f)->y(), -2.0f);
}

TEST_F(CastleTest, TheStampIsCentredOnTheRoundedCellTiesToEven) {
  // x 10.5 rounds to 10 and z 11.5 to 12: the footprint starts at (1, 3).
  new CastleObject(Vec4(10.5f, 0, 11.5f, 1), localPlayer);
  updateObjects(0.05f);
  // Rounding halves up would start the footprint at x 2 and leave (1, 3) unmarked; truncating z to
  // 11 would start it at z 2 and mark (1, 2).
  EXPECT_TRUE(tileMap[cellIndex(1, 3)].isBuildingTile());
  EXPECT_FALSE(tileMap[cellIndex(0, 3)].isBuildingTile());
  EXPECT_FALSE(tileMap[cellIndex(1, 2)].isBuildingTile());
}

TEST_F(CastleTest, ACastlesMarkerIsAWhitePostWithACube) {
  testCameraPos = Vec4(20, 0, 20, 1);
  CastleObject* c = new CastleObject(Vec4(20, 1, 20, 1), localPlayer);
  // Called directly because renderObjectsDebug draws no castles.
  c->renderDebug(0.0f, 0.0f);
  ASSERT_EQ(rec.solidBoxes.size(), 1u);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_VEC3_NEAR(rec.solidBoxes[0].a, 20, 1, 20, 0);
  EXPECT_VEC3_NEAR(rec.solidBoxes[0].b, 20, 3.5f, 20, 0);
  EXPECT_EQ(rec.solidBoxes[0].margin, 0.1f);
  EXPECT_VEC3_NEAR(rec.boxes[0].centre, 20, 3.5f, 20, 0);
  EXPECT_EQ(rec.boxes[0].halfSize, 0.5f);
  EXPECT_EQ(rec.boxes[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(rec.solidBoxes[0].color, 0xFFFFFFFFu);
}

TEST_F(CastleTest, ACastleMissileFliesAndDrawsLikeAProjectileInWhite) {
  CastleMissile* m = new CastleMissile(Vec4(100, 30, 100, 1), Vec4(0, 0, 2, 0), nullptr);
  EXPECT_EQ(m->player, nullptr);
  EXPECT_FLOAT_EQ(m->lifetime, 3.84f);
  updateObjects(0.05f);
  EXPECT_VEC3_NEAR(m->position(), 100, 30, 102.5f, 1e-4);
  testCameraPos = Vec4(100, 30, 100, 1);
  // Time 0 draws the state before the last step, so the cube is at z 100 although the missile is
  // already at 102.5.
  renderObjectsDebug(0.0f);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].color, 0xFFFFFFFFu);
  EXPECT_VEC3_NEAR(rec.boxes[0].centre, 100, 30, 100, 1e-4);
}

}  // namespace
