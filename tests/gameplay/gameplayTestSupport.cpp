/*
 * Gives each gameplay test the same starting state and captures what gameplay emits. SetUp points
 * the gameplay hooks at small recorders that append to the global rec, which tests then read back.
 * The helpers rebuild the land, empty the object lists, run fixed steps and count generator draws.
 */
#include "gameplayTestSupport.h"

#include <cstring>

#include "foundation/input.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/player.h"
#include "gameplay/spells.h"
#include "gameplay/wyvern.h"
#include "terrain/hmWorld.h"

Recorded rec;
Vec4 testCameraPos(128.0f, 0.0f, 128.0f, 1.0f);

namespace {
// Only the addresses of these bytes are used, as distinct batch pointers that must never be
// dereferenced. Valid indices for fakeBatch are 0 to 3.
char fakeBatches[4];

void recBox(Vec4 c, float h, ArgbColor col) { rec.boxes.push_back({c, h, col.argb}); }
void recSolidBox(Vec4 a, Vec4 b, ArgbColor col, float m) {
  rec.solidBoxes.push_back({a, b, col.argb, m});
}
void recShadow(Vec4 p, float r) {
  alignas(16) float f[4];
  p.store(f);
  rec.shadowCasters.push_back(Vec4(f[0], f[1], f[2], r));
}
void recSimple(InstRender* b, const Mat4& m, ArgbColor c) {
  rec.simple.push_back({b, m, c.argb});
  rec.order.push_back(b);
}
void recSpline(InstRender* b, const Vec4 rows[4], Vec4 s0, Vec4 s1, ArgbColor c0, ArgbColor c1) {
  Recorded::Spline s{b, {rows[0], rows[1], rows[2], rows[3]}, s0, s1, c0.argb, c1.argb};
  rec.splines.push_back(s);
  rec.order.push_back(b);
}
void recRenderInstances() { rec.renderInstancesCalls++; }
void recTint(Vec4 t) { rec.tints.push_back(t); }
bool recGuiMode() { return rec.guiMode; }
void recResetView() { rec.resetViewCalls++; }
void recRegenerate() {
  rec.regenerateCalls++;
  if (rec.onRegenerate) rec.onRegenerate();
}
Vec4 cameraForTests() { return testCameraPos; }
}  // namespace

InstRender* fakeBatch(int i) { return reinterpret_cast<InstRender*>(&fakeBatches[i]); }

void flatWorld(float h) {
  clearHeightmap();
  // Land and target are set equal, so there is no height difference left to morph away.
  for (int i = 0; i < HMAP_CELLS; i++) heightMap[i] = targetHeightMap[i] = h;
  memcpy(prevWaterMap, waterMap, sizeof waterMap);
}

void setWater(int x, int z, float depth) { waterMap[cellIndex(x, z)].depth = depth; }

void clearAllObjects() {
  destroyAllObjects();
  // The loop relies on destroy only marking and queueing: the list keeps its size until the purge
  // below. The spell bar is nulled after that, as its pointers would dangle.
  for (int i = 0; i < Spell::instances.size(); i++) Spell::instances[i]->destroy();
  purgeDeadObjects();
  for (int i = 0; i < SPELL_BAR_CELLS; i++) spellBar[i] = nullptr;
  monsterSpawnTimer = 5.0f;
  monstersEnabled = 1;
}

// Replays a copy of the generator, so gameRnd is untouched. Equal states give 0, and -1 means b
// was not reached within 99,999 draws.
int drawsBetween(uint64_t a, uint64_t b) {
  Random r{a};
  for (int n = 0; n < 100000; n++) {
    if (r.state == b) return n;
    r.next();
  }
  return -1;
}

void stepObjects(int n) {
  for (int i = 0; i < n; i++) updateObjects(0.05f);
}

void GameplayTest::SetUp() {
  rec = Recorded{};
  debugVisBoxHook = recBox;
  debugVisSolidBoxHook = recSolidBox;
  addShadowCasterHook = recShadow;
  wyvernHeadBatch = fakeBatch(0);
  wyvernTailBatch = fakeBatch(1);
  wyvernBodyBatch = fakeBatch(2);
  addSimpleInstanceHook = recSimple;
  addSplineInstanceHook = recSpline;
  renderInstancesHook = recRenderInstances;
  screenTintHook = recTint;
  guiModeHook = recGuiMode;
  resetViewStateHook = recResetView;
  regenerateWorldHook = recRegenerate;
  testCameraPos = Vec4(128.0f, 0.0f, 128.0f, 1.0f);
  viewCameraPos = cameraForTests;
  clearAllObjects();
  // Must come after clearAllObjects, which sets this timer to 5 s.
  monsterSpawnTimer = 1e9f;  // no wyverns unless a test asks for them
  clearInput();
  flatWorld(0.0f);
  gameRnd.state = 12345;
}

void GameplayTest::TearDown() {
  clearAllObjects();
  clearInput();
}
