// What reproducible play rests on: which draw of gameRnd goes where during a wyvern's life and a
// projectile's flight, and the order in which the classes are updated within one step. Each
// step's draws are replayed from a copy of the generator and matched with what they decided.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gameplay/castle.h"
#include "gameplay/impacts.h"
#include "gameplay/player.h"
#include "gameplay/projectiles.h"
#include "gameplay/stones.h"
#include "gameplay/wyvern.h"
#include "gameplayTestSupport.h"
#include "terrain/hmWorld.h"

namespace {

class DrawOrderTest : public GameplayTest {};

// The values drawn between two generator states.
std::vector<uint32_t> drawsFrom(uint64_t from, uint64_t to) {
  std::vector<uint32_t> v;
  Random r{from};
  while (r.state != to) {
    v.push_back(r.next());
    if (v.size() > 100000) ADD_FAILURE() << "state not reached";
    if (v.size() > 100000) break;
  }
  return v;
}
float asFloat(uint32_t n) { return (float)n * 0x1p-32f; }
float asSigned(uint32_t n) { return 2.0f * asFloat(n) - 1.0f; }

// The body a wyvern lays out from pos with the 48 walk draws: three per segment, the first for
// z, the second for y, the third for x.
void expectedBody(Vec4 pos, const uint32_t* walk, Vec4* out) {
  Vec4 cur = pos, prev = pos - Vec4(1.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < WyvernMonster::SEGMENTS; i++) {
    out[i] = cur;
    const Vec4 r(asSigned(walk[3 * i + 2]), asSigned(walk[3 * i + 1]), asSigned(walk[3 * i]), 0.0f);
    const Vec4 next = cur + normalize3Fast((cur - prev) + 0.75f * r);
    prev = cur;
    cur = next;
  }
}

bool sameBits(Vec4 a, Vec4 b) {
  return a.xBits() == b.xBits() && a.yBits() == b.yBits() && a.zBits() == b.zBits() &&
         a.wBits() == b.wBits();
}

// A wander decision's tries: u1 turns the heading (not visible alone), u2 sets the horizontal
// distance, u3 the height, and the last try made is the one kept.
void expectWanderOffset(const WyvernMonster& w, const std::vector<uint32_t>& tries, Vec4 velocityBefore,
                        int step) {
  ASSERT_EQ(tries.size() % 3, 0u) << step;
  ASSERT_GE(tries.size(), 3u) << step;
  ASSERT_LE(tries.size(), 15u) << step;  // at most five tries
  const size_t k = tries.size() - 3;
  const float u2 = asFloat(tries[k + 1]), u3 = asFloat(tries[k + 2]);
  const float h = velocityBefore.y() > 0 ? -40.0f * u3 : 40.0f * u3;
  EXPECT_EQ(w.targetOffset.y(), h) << step;
  const float horizontal = std::hypot(w.targetOffset.x(), w.targetOffset.z());
  EXPECT_NEAR(horizontal, 10.0f + 50.0f * u2, 1e-4f * horizontal) << step;
}

}  // namespace

// A whole life: the spawn, flight with wander and attack decisions, twenty fireball hits, the
// fall and the burial. Every step's draws are taken apart by kind and checked against the
// wyvern's fields.
TEST_F(DrawOrderTest, AScriptedWyvernLifeUsesEachDrawWhereItBelongs) {
  gameRnd.state = 4242;
  monsterSpawnTimer = 0.0f;
  WyvernMonster* w = nullptr;
  int attacks = 0, declinedAttacks = 0, wanders = 0, longestTries = 0, total = 0, steps = 0;
  for (int step = 0; step < 1000 && (step == 0 || w->isAlive()); step++, steps++) {
    const uint64_t before = gameRnd.state;
    const Vec4 velocityBefore = w ? w->velocity : Vec4::zero();
    const uint8_t attackingBefore = w ? w->attacking : 0;
    if (w && step >= 700) new Fireball(w->segments[0], Vec4::zero(), nullptr);
    stepObjects(1);
    const std::vector<uint32_t> d = drawsFrom(before, gameRnd.state);
    total += (int)d.size();
    size_t at = 0;

    if (step == 0) {
      // The spawn: x then z of the cell, the 48 walk draws, the colour, then the first decision.
      ASSERT_EQ(WyvernMonster::instances.size(), 1);
      w = WyvernMonster::instances[0];
      monsterSpawnTimer = 1e9f;
      ASSERT_GE(d.size(), 51u);
      const float x = (float)(d[0] & 255), z = (float)(d[1] & 255);
      ASSERT_TRUE(x > 20 && x < 235 && z > 20 && z < 235) << "pick a seed away from the seam";
      Vec4 body[WyvernMonster::SEGMENTS];
      expectedBody(Vec4(x, -10.0f, z, 0.0f), &d[2], body);
      // prevSegments hold the body as it was before its first move, shifted as one by the wrap
      // onto the map (a rounding step of about 1e-4)
      const Vec4 shift = w->prevSegments[0] - body[0];
      EXPECT_LT(length3(shift).x(), 1e-3f);
      for (int i = 0; i < WyvernMonster::SEGMENTS; i++)
        EXPECT_LT(length3(w->prevSegments[i] - shift - body[i]).x(), 1e-4f) << "segment " << i;
      const uint32_t heads[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFFCC00u, 0xFFFFFFFFu};
      EXPECT_EQ(w->headColor.argb, heads[d[50] & 3]);
      at = 51;
      // No attack draw: the velocity is still zero.
      ASSERT_EQ((d.size() - at) % 3, 1u);
    } else if (d.empty()) {
      continue;
    }
    std::vector<uint32_t> rest(d.begin() + (long)at, d.end());
    if (w->attacking && !attackingBefore) {
      // The attack draw below 0.2, then a unit direction from three signed draws z, y, x.
      ASSERT_EQ(rest.size(), 4u) << step;
      EXPECT_LT(asFloat(rest[0]), 0.2f) << step;
      const Vec4 dir = normalize3Fast(Vec4(asSigned(rest[3]), asSigned(rest[2]), asSigned(rest[1]), 0.0f));
      EXPECT_TRUE(sameBits(w->targetOffset, dir)) << step;
      attacks++;
      continue;
    }
    if (rest.size() % 3 == 2) {  // an attack draw of 0.2 or more, then the wander
      EXPECT_GE(asFloat(rest[0]), 0.2f) << step;
      rest.erase(rest.begin());
      declinedAttacks++;
    }
    ASSERT_EQ(rest.size() % 3, 1u) << step;
    // The timer draw first; the steering may cut it to 0 when the point is reached at once.
    if (w->decisionTimer != 0.0f) {
      EXPECT_EQ(w->decisionTimer, 0.5f + 3.5f * asFloat(rest[0])) << step;
    }
    const std::vector<uint32_t> tries(rest.begin() + 1, rest.end());
    expectWanderOffset(*w, tries, velocityBefore, step);
    longestTries = std::max(longestTries, (int)tries.size() / 3);
    wanders++;
  }
  ASSERT_TRUE(w->isDead()) << "twenty hits kill it";
  // The life ran its course: the wyvern died of the hits and was buried.
  for (int i = 0; i < 400 && WyvernMonster::instances.size() > 0; i++) {
    const uint64_t before = gameRnd.state;
    stepObjects(1);
    EXPECT_EQ(gameRnd.state, before) << "the carcass draws nothing";
  }
  EXPECT_EQ(WyvernMonster::instances.size(), 0);
  // The script covers every kind of decision, and the counts pin the life: any change to what
  // it draws shows here.
  EXPECT_EQ(attacks, 2);
  EXPECT_EQ(declinedAttacks, 6);
  EXPECT_EQ(wanders, 13);
  EXPECT_EQ(longestTries, 5);
  EXPECT_EQ(steps, 720);  // the twentieth fireball, from step 700 on, kills it
  EXPECT_EQ(total, 162);
}

namespace {

std::vector<std::string> updated;

// An object of class Base that only records its update.
template <class Base>
class Recording : public Base {
 public:
  template <class... Args>
  Recording(const char* name, Args... args) : Base(args...), name_(name) {}
  void update(float) override { updated.push_back(name_); }

 private:
  const char* name_;
};

}  // namespace

// One step updates class list after class list in a fixed order, whatever order the objects
// were made in; a swap of two classes changes which edits and hits happen first.
TEST_F(DrawOrderTest, OneStepUpdatesTheClassesInTheirFixedOrder) {
  updated.clear();
  const Vec4 p(50.0f, 5.0f, 50.0f, 1.0f), d(0.0f, 0.0f, 0.0f, 0.0f);
  // Made last class first, and two of one class to show the order within a list.
  new Recording<CastleMissile>("CastleMissile", p, d, nullptr);
  auto* player = new Recording<Player>("Player", p);
  new Recording<CastleObject>("CastleObject", p, player);
  new Recording<Stone1StaticObject>("Stone1StaticObject", 60.0f, 60.0f);
  new Recording<WyvernMonster>("WyvernMonster", p);
  new Recording<WaterSinkMissile>("WaterSinkMissile", p, d, nullptr);
  new Recording<WaterSourceMissile>("WaterSourceMissile", p, d, nullptr);
  new Recording<PitMissile>("PitMissile", p, d, nullptr);
  new Recording<HillMissile>("HillMissile", p, d, nullptr);
  new Recording<CraterMissile>("CraterMissile", p, d, nullptr);
  new Recording<HouseMissile>("HouseMissile", p, d, nullptr);
  new Recording<FaultMissile>("FaultMissile", p, d, nullptr);
  new Recording<Waterball>("Waterball", p, d, nullptr);
  new Recording<Fireball>("Fireball 1", p, d, nullptr);
  new Recording<Fireball>("Fireball 2", p, d, nullptr);
  new Recording<WaterSource>("WaterSource", p, 3.0f, 5.0f);
  updateObjects(0.05f);
  const std::vector<std::string> order = {
      "Player",        "WaterSource",  "Fireball 1",         "Fireball 2",       "Waterball",
      "FaultMissile",  "HouseMissile", "CraterMissile",      "HillMissile",      "PitMissile",
      "WaterSourceMissile", "WaterSinkMissile", "WyvernMonster", "Stone1StaticObject", "CastleObject",
      "CastleMissile",
  };
  EXPECT_EQ(updated, order);
}

// A projectile of each kind draws nothing in flight; its impact makes the draws its class
// states, once. (Where those values go is checked edit by edit in the projectile tests.)
TEST_F(DrawOrderTest, EachProjectileDrawsOnlyOnImpact) {
  const struct {
    const char* name;
    std::function<GameObj*(Vec4, Vec4)> make;
    int impactDraws;
  } kinds[] = {
      {"Fireball", [](Vec4 p, Vec4 d) { return new Fireball(p, d, nullptr); }, 0},
      {"Waterball", [](Vec4 p, Vec4 d) { return new Waterball(p, d, nullptr); }, 0},
      {"FaultMissile", [](Vec4 p, Vec4 d) { return new FaultMissile(p, d, nullptr); }, 3},
      {"HouseMissile", [](Vec4 p, Vec4 d) { return new HouseMissile(p, d, nullptr); }, 1},
      {"CraterMissile", [](Vec4 p, Vec4 d) { return new CraterMissile(p, d, nullptr); }, 2},
      {"HillMissile", [](Vec4 p, Vec4 d) { return new HillMissile(p, d, nullptr); }, 0},
      {"PitMissile", [](Vec4 p, Vec4 d) { return new PitMissile(p, d, nullptr); }, 0},
      {"WaterSourceMissile", [](Vec4 p, Vec4 d) { return new WaterSourceMissile(p, d, nullptr); }, 0},
      {"WaterSinkMissile", [](Vec4 p, Vec4 d) { return new WaterSinkMissile(p, d, nullptr); }, 0},
      {"CastleMissile", [](Vec4 p, Vec4 d) { return new CastleMissile(p, d, nullptr); }, 0},
  };
  for (const auto& k : kinds) {
    flatWorld(0.0f);
    gameRnd.state = 99;
    k.make(Vec4(100.3f, 12.0f, 80.6f, 1.0f), Vec4(0.6f, -0.2f, 0.8f, 0.0f));
    // The step that ends the projectile also frees it: watch the lists, not the object.
    auto flying = [] {
      for (int i = 0; i < GameObj::instances.size(); i++)
        if (dynamic_cast<Projectile*>(GameObj::instances[i])) return true;
      return false;
    };
    std::vector<int> perStep;
    for (int step = 0; step < 400 && flying(); step++) {
      const uint64_t before = gameRnd.state;
      stepObjects(1);
      perStep.push_back(drawsBetween(before, gameRnd.state));
    }
    EXPECT_FALSE(flying()) << k.name;
    ASSERT_FALSE(perStep.empty());
    std::vector<int> want(perStep.size(), 0);
    want.back() = k.impactDraws;
    EXPECT_EQ(perStep, want) << k.name;
    EXPECT_GT(perStep.size(), 3u) << k.name << " flew before it landed";
    clearAllObjects();
  }
}
