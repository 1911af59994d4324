#pragma once
// Wyverns: flying serpents, a chain of 16 segments following the head. A spawner keeps up to
// three alive; each wanders around its target or dives at it, bites on contact, is hurt and
// knocked aside by fireballs, and after 20 hits falls as a limp chain until it lies buried.
#include "gameplay/gameobj.h"

class WyvernMonster : public GameObj {
 public:
  static DynArray<WyvernMonster*> instances;

  static constexpr int SEGMENTS = 16;
  static constexpr float MAX_HEALTH = 20.0f;
  static constexpr float SEGMENT_RADIUS = 1.0f;
  static constexpr float BITE_COOLDOWN = 0.5f;
  static constexpr float ATTACK_SPEED = 20.0f;
  static constexpr float WANDER_SPEED = 8.0f;

  ArgbColor headColor;
  ArgbColor tailColor;
  Vec4 segments[SEGMENTS];  // 0 is the head
  Vec4 prevSegments[SEGMENTS];
  Vec4 velocity;  // of the head
  int32_t segmentCount;
  GameObj* target;    // circled and attacked; localPlayer at construction
  Vec4 targetOffset;  // steering point relative to the target
  float decisionTimer;
  float biteCooldown;
  uint8_t attacking;
  float health;
  float maxHealth;

  // Lays the body out by a random walk from pos (48 draws) and picks its colours (1 draw).
  explicit WyvernMonster(Vec4 pos);

  void update(float dt) override;
  void onDamage(float amount) override;
  void onDeath() override;
  float healthRatio() override;
  void addDamage(float amount) override;
  // True unless health > 0 (NaN counts as dead).
  bool isDead() override;
  bool isAlive() override;
  bool testBallColl(Vec4 centre, float r) override;
  void renderDebug(float t, float frac) override;
  void calcTargetPos(Vec4* out) override;
  void updateLogic(float dt) override;
  void onHit(Vec4 hitPos) override;
  void forceChainPos() override;
  void renderShadow(float t, float frac) override;
  void render(float t, float frac) override;
};

extern float monsterSpawnTimer;   // 5 at program start, never reset
extern uint8_t monstersEnabled;   // 1 at program start

void updateMonsterSpawner(float dt);
// Switches the wyverns off (destroying every one in the list, dead or alive) or on again.
void toggleMonsters();
WyvernMonster* spawnWyvern(Vec4 pos);
