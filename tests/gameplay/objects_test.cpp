// The object model: marking and the purge, the update walk, the draw passes, world and total
// destruction, the player's creation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

class ObjectsTest : public GameplayTest {};

WaterSource* source(float x) { return new WaterSource(Vec4(x, 0, 10, 1), 3, 1); }

template <class T>
std::vector<T*> listOf(DynArray<T*>& l) {
  return std::vector<T*>(l.ptr(), l.ptr() + l.size());
}

TEST_F(ObjectsTest, ConstructorsAppendToTheRootListThenTheClassList) {
  WaterSource* a = source(1);
  Fireball* f = new Fireball(Vec4(5, 50, 5, 1), Vec4(1, 0, 0, 0), nullptr);
  EXPECT_EQ(listOf(GameObj::instances), (std::vector<GameObj*>{a, f}));
  EXPECT_EQ(listOf(WaterSource::instances), (std::vector<WaterSource*>{a}));
  EXPECT_EQ(listOf(Fireball::instances), (std::vector<Fireball*>{f}));
  EXPECT_EQ(a->deleted, 0);
}

TEST_F(ObjectsTest, DestroyTwiceQueuesOnceAndTheObjectStaysUsableUntilThePurge) {
  WaterSource* a = source(1);
  a->destroy();
  a->destroy();
  EXPECT_EQ(a->deleted, 1);
  EXPECT_EQ(pendingDeletes.size(), 1);
  EXPECT_EQ(WaterSource::instances.size(), 1);
  EXPECT_EQ(a->position().x(), 1.0f);
  purgeDeadObjects();  // frees once (a double free would show under the sanitizer)
  EXPECT_EQ(pendingDeletes.size(), 0);
  EXPECT_EQ(WaterSource::instances.size(), 0);
  EXPECT_EQ(GameObj::instances.size(), 0);
}

TEST_F(ObjectsTest, ThePurgeFillsEachHoleWithTheLastEntry) {
  struct Case {
    std::vector<int> marked;
    std::vector<int> left;
  };
  const Case cases[] = {
      {{1}, {0, 3, 2}},
      {{1, 3}, {0, 2}},
      {{3}, {0, 1, 2}},
      {{0, 1, 2, 3}, {}},
      {{2, 3}, {0, 1}},
      {{0, 3}, {2, 1}},  // the last entry is itself marked: examined again at the same index
  };
  for (const Case& c : cases) {
    clearAllObjects();
    WaterSource* s[4] = {source(0), source(1), source(2), source(3)};
    for (int m : c.marked) s[m]->destroy();
    purgeDeadObjects();
    std::vector<WaterSource*> want;
    for (int l : c.left) want.push_back(s[l]);
    EXPECT_EQ(listOf(WaterSource::instances), want);
    std::vector<GameObj*> wantRoot(want.begin(), want.end());
    EXPECT_EQ(listOf(GameObj::instances), wantRoot);
  }
}

TEST_F(ObjectsTest, APurgeWithNothingPendingLeavesTheListsAlone) {
  WaterSource* s[3] = {source(0), source(1), source(2)};
  s[1]->deleted = 1;  // marked without queueing: not the purge's business
  purgeDeadObjects();
  EXPECT_EQ(WaterSource::instances.size(), 3);
  s[1]->deleted = 0;
}

// A water source that makes another one (which makes none) the first time it is updated.
class SpawningSource : public WaterSource {
 public:
  bool spawns;
  int updates = 0;
  SpawningSource* child = nullptr;
  explicit SpawningSource(bool spawns_) : WaterSource(Vec4(50, 0, 50, 1), 3, 1), spawns(spawns_) {}
  void update(float dt) override {
    updates++;
    WaterSource::update(dt);
    if (spawns && updates == 1) child = new SpawningSource(false);
  }
};

TEST_F(ObjectsTest, AnObjectAppendedToTheListBeingWalkedIsUpdatedInTheSameStep) {
  auto* first = new SpawningSource(true);
  updateObjects(0.05f);
  ASSERT_NE(first->child, nullptr);
  EXPECT_EQ(first->updates, 1);
  EXPECT_EQ(first->child->updates, 1);
  EXPECT_EQ(WaterSource::instances.size(), 2);
}

TEST_F(ObjectsTest, AWyvernFromTheSpawnerIsUpdatedInItsFirstStep) {
  monsterSpawnTimer = 0;
  updateObjects(0.05f);
  ASSERT_EQ(WyvernMonster::instances.size(), 1);
  WyvernMonster* w = WyvernMonster::instances[0];
  EXPECT_GT(w->decisionTimer, 0.0f);  // its first decision has been made
  EXPECT_NE(w->segments[0].x(), w->prevSegments[0].x());
}

TEST_F(ObjectsTest, ObjectsMadeIntoAListAlreadyWalkedWaitForTheNextStep) {
  // A water source from a source missile and a castle from a castle missile, both landing.
  createPlayer();
  new WaterSourceMissile(Vec4(20, 0.2f, 20, 1), Vec4(0, -1, 0, 0), nullptr);
  localPlayer->rightSpell->castSpell(Vec4(40, 0.2f, 40, 1), Vec4(0, -1, 0, 0), localPlayer);
  updateObjects(0.05f);
  ASSERT_EQ(WaterSource::instances.size(), 1);
  ASSERT_EQ(CastleObject::instances.size(), 1);
  EXPECT_EQ(waterMap[cellIndex(20, 20)].depth, 0.0f);  // not watered yet
  EXPECT_EQ(CastleObject::instances[0]->firstStamp, 1);  // not stamped yet
  updateObjects(0.05f);
  EXPECT_GT(waterMap[cellIndex(20, 20)].depth, 0.0f);
  EXPECT_EQ(CastleObject::instances[0]->firstStamp, 0);
}

TEST_F(ObjectsTest, AFireballMarkedOnTheGroundIsStillFoundByAWyvernLaterInTheStep) {
  const Vec4 p(30, -1, 30, 1);
  Fireball* f = new Fireball(p, Vec4::zero(), nullptr);  // no velocity, starts in the ground
  WyvernMonster* w = spawnWyvern(Vec4(30, -1, 30, 0));
  monsterSpawnTimer = 100;
  updateObjects(0.05f);
  EXPECT_EQ(Fireball::instances.size(), 0);  // gone after the step
  EXPECT_EQ(w->health, 19.0f);               // but the wyvern met it first
  (void)f;
}

TEST_F(ObjectsTest, DestroyWorldObjectsLeavesOnlyThePlayerAndTheSpells) {
  createPlayer();
  Player* p = localPlayer;
  p->setPos(Vec4(77, 3, 88, 1));
  p->health = 7;
  new CastleObject(Vec4(10, 0, 10, 1), p);
  p->rightSpell->castSpell(Vec4(100, 50, 100, 1), Vec4(0, 1, 0, 0), p);  // castle refused
  EXPECT_EQ(CastleMissile::instances.size(), 0);
  p->castle->destroy();  // (marked twice below: harmless)
  purgeDeadObjects();
  EXPECT_EQ(p->castle, nullptr);
  p->rightSpell->castSpell(Vec4(100, 50, 100, 1), Vec4(0, 1, 0, 0), p);  // missile in flight
  ASSERT_NE(p->castleMissile, nullptr);
  new CastleObject(Vec4(10, 0, 10, 1), p);
  source(5);
  spawnWyvern(Vec4(60, 5, 60, 0));
  for (int i = 0; i < 5; i++) spellBar[0]->castSpell(Vec4(0, 50, 0, 1), Vec4(1, 0, 0, 0), p);
  spellBar[1]->castSpell(Vec4(0, 50, 0, 1), Vec4(1, 0, 0, 0), p);
  spellBar[2]->castSpell(Vec4(0, 50, 0, 1), Vec4(1, 0, 0, 0), p);

  destroyWorldObjects();
  EXPECT_EQ(listOf(GameObj::instances), (std::vector<GameObj*>{p}));
  EXPECT_EQ(listOf(Player::instances), (std::vector<Player*>{p}));
  EXPECT_EQ(WaterSource::instances.size() + Fireball::instances.size() +
                Waterball::instances.size() + FaultMissile::instances.size() +
                WyvernMonster::instances.size() + CastleObject::instances.size() +
                CastleMissile::instances.size(),
            0);
  EXPECT_EQ(pendingDeletes.size(), 0);
  EXPECT_EQ(p->castle, nullptr);
  EXPECT_EQ(p->castleMissile, nullptr);
  // The player keeps its place, health and spells; the spells all survive.
  EXPECT_VEC3_NEAR(p->position(), 77, 3, 88, 0);
  EXPECT_EQ(p->health, 7.0f);
  EXPECT_STREQ(p->leftSpell->name, "Fireball");
  EXPECT_STREQ(p->rightSpell->name, "Castle");
  EXPECT_EQ(Spell::instances.size(), 5);
  // The castle spell works again.
  p->rightSpell->castSpell(Vec4(100, 50, 100, 1), Vec4(0, 1, 0, 0), p);
  EXPECT_NE(p->castleMissile, nullptr);
}

TEST_F(ObjectsTest, DestroyAllObjectsEmptiesEveryGameObjectListButNotTheSpells) {
  createPlayer();
  new CastleObject(Vec4(10, 0, 10, 1), localPlayer);
  source(5);
  destroyAllObjects();
  EXPECT_EQ(localPlayer, nullptr);
  EXPECT_EQ(GameObj::instances.size(), 0);
  EXPECT_EQ(Player::instances.size(), 0);
  EXPECT_EQ(CastleObject::instances.size(), 0);
  EXPECT_EQ(WaterSource::instances.size(), 0);
  EXPECT_EQ(Spell::instances.size(), 5);
  EXPECT_EQ(CastleSpell::instances.size(), 1);
}

// The player is freed before its castle and castle missile (it is marked first); neither the
// missile's nor the castle's end may reach into it. The sanitizer build checks the memory.
TEST_F(ObjectsTest, CastleLinksAreCutWithoutTouchingAFreedPlayer) {
  createPlayer();
  localPlayer->rightSpell->castSpell(Vec4(100, 50, 100, 1), Vec4(0, 1, 0, 0), localPlayer);
  CastleMissile* m = localPlayer->castleMissile;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->player, localPlayer);
  destroyAllObjects();
  EXPECT_EQ(CastleMissile::instances.size(), 0);

  createPlayer();
  new CastleObject(Vec4(10, 0, 10, 1), localPlayer);
  destroyAllObjects();
  EXPECT_EQ(CastleObject::instances.size(), 0);
}

TEST_F(ObjectsTest, AMissileThatRunsOutFreesItsPlayersLinkBeforeTheNextControlStep) {
  createPlayer();
  localPlayer->rightSpell->castSpell(Vec4(100, 50, 100, 1), Vec4(0, 1, 0, 0), localPlayer);
  ASSERT_NE(localPlayer->castleMissile, nullptr);
  stepObjects(76);
  EXPECT_NE(localPlayer->castleMissile, nullptr);  // 3.84 s: still flying after 3.8 s
  stepObjects(1);
  EXPECT_EQ(localPlayer->castleMissile, nullptr);
  EXPECT_EQ(localPlayer->castle, nullptr);
  EXPECT_EQ(CastleMissile::instances.size(), 0);
  EXPECT_EQ(heightMap[cellIndex(100, 100)], 0.0f);
}

template <class T>
bool holds(DynArray<T*>& l, const void* o) {
  for (int i = 0; i < l.size(); i++) {
    if (l[i] == o) return true;
  }
  return false;
}

// After an update step: nothing marked is left, every game object is in the root list and in
// exactly one class list, and the player's links name its own live castle and missile.
void expectConsistentLists() {
  ASSERT_EQ(pendingDeletes.size(), 0);
  std::vector<GameObj*> inClassLists;
  auto collect = [&](auto& l) {
    for (int i = 0; i < l.size(); i++) {
      ASSERT_EQ(l[i]->deleted, 0);
      inClassLists.push_back(l[i]);
    }
  };
  collect(Player::instances);
  collect(WaterSource::instances);
  collect(Fireball::instances);
  collect(Waterball::instances);
  collect(FaultMissile::instances);
  collect(HouseMissile::instances);
  collect(CraterMissile::instances);
  collect(HillMissile::instances);
  collect(PitMissile::instances);
  collect(WaterSourceMissile::instances);
  collect(WaterSinkMissile::instances);
  collect(WyvernMonster::instances);
  collect(CastleObject::instances);
  collect(CastleMissile::instances);
  std::vector<GameObj*> root = listOf(GameObj::instances);
  std::sort(root.begin(), root.end());
  std::sort(inClassLists.begin(), inClassLists.end());
  ASSERT_EQ(root, inClassLists);
  ASSERT_EQ(std::adjacent_find(root.begin(), root.end()), root.end());
  Player* p = localPlayer;
  ASSERT_EQ(listOf(Player::instances), (std::vector<Player*>{p}));
  if (p->castle) {
    ASSERT_TRUE(holds(CastleObject::instances, p->castle));
    ASSERT_EQ(p->castle->owner, p);
  }
  ASSERT_LE(CastleObject::instances.size(), 1);
  if (p->castleMissile) {
    ASSERT_TRUE(holds(CastleMissile::instances, p->castleMissile));
    ASSERT_EQ(p->castleMissile->player, p);
  }
  ASSERT_LE(CastleMissile::instances.size(), 1);
  for (int i = 0; i < WyvernMonster::instances.size(); i++) {
    const Vec4 h = WyvernMonster::instances[i]->segments[0];
    ASSERT_TRUE(std::isfinite(h.x()) && std::isfinite(h.y()) && std::isfinite(h.z()));
  }
}

// Random play in the order of the update step (control, then the object step): every spell
// kind cast in every direction, deaths, respawns at the castle or into a new world, wyverns
// spawning, biting, taking fireballs and being switched off and on, and the draw passes. The
// sanitizer build checks that no object is touched after the purge freed it.
TEST_F(ObjectsTest, RandomPlayKeepsTheListsAndTheLinksConsistent) {
  for (int z = 0; z < 256; z++) {
    for (int x = 0; x < 256; x++) {
      const int i = cellIndex(x, z);
      heightMap[i] = targetHeightMap[i] = 6.0f * std::sin(x * 0.2f) + 4.0f * std::cos(z * 0.17f);
      if (heightMap[i] < -3.0f) waterMap[i].depth = 1.5f;
    }
  }
  createPlayer();
  Spell* spells[10] = {spellBar[0],      spellBar[1],        spellBar[2],    spellBar[6],
                       spellBar[9],      new HouseSpell(),   new CraterSpell(), new HillSpell(),
                       new PitSpell(),   new WaterSourceSpell()};
  rec.onRegenerate = destroyWorldObjects;
  monsterSpawnTimer = 0;
  Random choice{4242};
  int castles = 0, deaths = 0, keyWorlds = 0, maxWyverns = 0, wyvernsKilled = 0;
  for (int step = 0; step < 3000; step++) {
    Player* p = localPlayer;
    if (choice.next() % 3 == 0) pushInputEvent(INPUT_BUTTON_DOWN, 1, 0, 0, 10, 10);
    if (choice.next() % 3 == 0) pushInputEvent(INPUT_BUTTON_DOWN, 2, 0, 0, 10, 10);
    if (choice.next() % 10 == 0) p->setSpell((int)(choice.next() & 1), spells[choice.next() % 10]);
    const float fx = choice.nextSigned(), fy = choice.nextSigned() - 0.4f;
    const float fz = choice.nextSigned();
    const Vec4 forward = normalize3(Vec4(fx, fy, fz, 0));
    const Vec4 right = normalize3(cross3(Vec4(0, 1, 0, 0), forward));
    const Mat4 camera(right, cross3(forward, right), forward, p->position());
    Vec4 move = choice.next() % 4 == 0 ? Vec4::zero() : forward * 0.4f;
    const bool wasDead = p->isDead();
    p->updateControl(0.05f, 0.4f, &move, &camera, 0);
    if (choice.next() % 150 == 0) p->addDamage(20);
    // The world keys act between the control and the object step: a new world (G), Ctrl+M.
    if (choice.next() % 300 == 0) {
      keyWorlds++;
      destroyWorldObjects();
    }
    if (choice.next() % 400 == 0) toggleMonsters();
    const int wyverns = WyvernMonster::instances.size();
    if (wyverns && choice.next() % 60 == 0) {
      WyvernMonster::instances[(int)(choice.next() % (uint32_t)wyverns)]->addDamage(20);
    }
    for (int i = 0; i < WyvernMonster::instances.size(); i++) {
      if (WyvernMonster::instances[i]->isDead()) wyvernsKilled++;
    }
    updateObjects(0.05f);
    clearInput();
    if (step % 7 == 0) {
      renderObjectShadows(0.02f);
      renderObjects(0.02f);
      renderObjectsDebug(0.02f);
    }
    ASSERT_NO_FATAL_FAILURE(expectConsistentLists()) << "step " << step;
    castles += CastleObject::instances.size();
    deaths += !wasDead && p->isDead();
    maxWyverns = std::max(maxWyverns, (int)WyvernMonster::instances.size());
  }
  // The run went through what it is meant to exercise.
  EXPECT_GT(castles, 0);
  EXPECT_GT(deaths, 3);
  EXPECT_GT(rec.regenerateCalls, 0);  // respawns without a castle
  EXPECT_GT(keyWorlds, 0);
  EXPECT_GE(maxWyverns, 3);
  EXPECT_GT(wyvernsKilled, 0);
  std::printf("castle steps %d, deaths %d, respawn worlds %d, key worlds %d, dead-wyvern steps %d\n",
              castles, deaths, rec.regenerateCalls, keyWorlds, wyvernsKilled);
}

TEST_F(ObjectsTest, CreatePlayerBuildsThePlayerOnTheGroundAndTheSpellBar) {
  flatWorld(2.0f);
  createPlayer();
  ASSERT_NE(localPlayer, nullptr);
  EXPECT_EQ(listOf(Player::instances), (std::vector<Player*>{localPlayer}));
  EXPECT_VEC3_NEAR(localPlayer->position(), 0, 2.5f, 0, 1e-6);  // sphere resting on the land
  EXPECT_EQ(localPlayer->health, 20.0f);
  const char* want[10] = {"Fireball", nullptr, nullptr, nullptr, nullptr,
                          nullptr,    nullptr, nullptr, nullptr, "Castle"};
  want[1] = "Water globe";
  want[2] = "Fracture";
  want[6] = "Water sink";
  for (int i = 0; i < SPELL_BAR_CELLS; i++) {
    if (want[i]) {
      ASSERT_NE(spellBar[i], nullptr) << i;
      EXPECT_STREQ(spellBar[i]->name, want[i]) << i;
    } else {
      EXPECT_EQ(spellBar[i], nullptr) << i;
    }
  }
  EXPECT_EQ(localPlayer->leftSpell, spellBar[0]);
  EXPECT_EQ(localPlayer->rightSpell, spellBar[9]);
  EXPECT_EQ(FireballSpell::instances.size(), 1);
  EXPECT_EQ(WaterSinkSpell::instances.size(), 1);
  EXPECT_EQ(HouseSpell::instances.size(), 0);
}

TEST_F(ObjectsTest, TheDebugPassDrawsProjectilesSourcesAndCastleMissilesOnly) {
  createPlayer();
  new Fireball(Vec4(10, 50, 10, 1), Vec4(1, 0, 0, 0), nullptr);
  new WaterSinkMissile(Vec4(11, 50, 10, 1), Vec4(1, 0, 0, 0), nullptr);
  source(3);
  new CastleObject(Vec4(12, 0, 12, 1), localPlayer);
  new CastleMissile(Vec4(13, 50, 10, 1), Vec4(1, 0, 0, 0), nullptr);
  spawnWyvern(Vec4(60, 5, 60, 0));
  renderObjectsDebug(0.0f);
  // Source (post and cube), fireball, sink missile, castle missile; castle, player, wyvern none.
  EXPECT_EQ(rec.solidBoxes.size(), 1u);
  ASSERT_EQ(rec.boxes.size(), 4u);
  EXPECT_EQ(rec.boxes[0].color, 0xFF2299FFu);  // the source's cube first
  EXPECT_EQ(rec.boxes[1].color, 0xFFFF8800u);
  EXPECT_EQ(rec.boxes[2].color, 0xFF000000u);
  EXPECT_EQ(rec.boxes[3].color, 0xFFFFFFFFu);
}

TEST_F(ObjectsTest, TheInstanceAndShadowPassesVisitWyvernsAndEndWithTheBatches) {
  spawnWyvern(Vec4(60, 5, 60, 0));
  spawnWyvern(Vec4(90, 5, 60, 0));
  renderObjects(0.025f);
  EXPECT_EQ(rec.simple.size(), 4u);
  EXPECT_EQ(rec.splines.size(), 30u);
  EXPECT_EQ(rec.renderInstancesCalls, 1);
  renderObjectShadows(0.025f);
  EXPECT_EQ(rec.shadowCasters.size(), 32u);
}

TEST_F(ObjectsTest, OperationsAClassDoesNotProvideAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(source(1)->distToCastle(), testing::ExitedWithCode(100),
              "pure virtual call GameObj::distToCastle\\(\\)");
  EXPECT_EXIT(source(1)->onHitGround(), testing::ExitedWithCode(100),
              "pure virtual call GameObj::onHitGround\\(\\)");
  EXPECT_EXIT(spawnWyvern(Vec4(1, 1, 1, 0))->getPos(nullptr), testing::ExitedWithCode(100),
              "pure virtual call GameObj::getPos\\(\\)");
  EXPECT_EXIT(
      {
        Spell* s = new Spell();
        s->castSpell(Vec4::zero(), Vec4::zero(), nullptr);
      },
      testing::ExitedWithCode(100), "pure virtual call Spell::castSpell\\(\\)");
}

TEST_F(ObjectsTest, TheSphereGroundTestMeasuresFromTheBottomOfTheSphere) {
  flatWorld(1.0f);
  setWater(5, 5, 0.5f);
  // Land plus water reach 1.5 at cell (5, 5); a sphere of radius 0.5 centred at y = 1.75 sinks
  // 0.25 into it.
  EXPECT_FLOAT_EQ(calcSphereLandDepth(Vec4(5, 1.75f, 5, 1), 0.5f).y(), 0.25f);
  EXPECT_FLOAT_EQ(calcSphereLandDepth(Vec4(50, 1.75f, 50, 1), 0.5f).y(), -0.25f);
}

}  // namespace
