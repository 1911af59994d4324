/*
 * Counts generator draws by replaying states, so a test can tell how far generation had got at
 * each hook call. A recorder keeps a shadow of the generator state and advances it on each status,
 * while the hashes reduce the world arrays to one comparable number.
 */
#include "terrainTestSupport.h"

#include <cmath>
#include <cstring>
#include <random>

#include "foundation/timer.h"
#include "terrain/hmWorld.h"
#include "terrain/terrainHooks.h"

namespace {
// Erosion and generation log their elapsed time: the timer must run.
struct TimerStart {
  TimerStart() { initTimer(); }
} timerStart;
}  // namespace

int64_t drawsBetween(uint64_t from, uint64_t to, int64_t limit) {
  Random r{from};
  // The limit is inclusive, and equal states return 0 before any draw.
  for (int64_t n = 0; n <= limit; n++) {
    if (r.state == to) return n;
    r.next();
  }
  return -1;
}

HookRecorder* HookRecorder::active = nullptr;

HookRecorder::HookRecorder() : shadowState(gameRnd.state) {
  // The hooks are plain functions without a context argument, so they reach the recorder through
  // this pointer; only one recorder can be live at a time.
  active = this;
  loadingStatusHook = &HookRecorder::onStatus;
  cameraPosHook = &HookRecorder::onCamera;
}

HookRecorder::~HookRecorder() {
  loadingStatusHook = nullptr;
  cameraPosHook = nullptr;
  active = nullptr;
}

void HookRecorder::onStatus(const char* text, float progress) {
  HookRecorder* self = active;
  int64_t n = drawsBetween(self->shadowState, gameRnd.state);
  // Each walk starts at the previous status, so totals accumulate: 1536 draws, then 10 more, gives
  // 1546.
  self->shadowDraws += n;
  self->shadowState = gameRnd.state;
  self->status.push_back({text ? text : "", progress, self->shadowDraws});
}

void HookRecorder::onCamera(Vec4 pos) { active->cameraCalls.push_back(pos); }

uint64_t hashBytes(const void* p, size_t n, uint64_t h) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; i++) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t hashWorld() {
  uint64_t h = hashBytes(heightMap, sizeof(heightMap));
  // Each hash seeds the next, so array order affects the result and the pinned values.
  h = hashBytes(targetHeightMap, sizeof(targetHeightMap), h);
  h = hashBytes(tileMap, sizeof(tileMap), h);
  h = hashBytes(waterMap, sizeof(waterMap), h);
  return hashBytes(prevWaterMap, sizeof(prevWaterMap), h);
}

void fillRandomRelief(uint32_t seed, float amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  float p[6];
  for (float& v : p) v = phase(rng);
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      // One full turn spans 256 cells, so the sine terms join seamlessly at the map edges.
      const float a = 6.2831853f / 256.0f;
      float h = std::sin(a * x + p[0]) + 0.5f * std::sin(2 * a * z + p[1]) +
                0.3f * std::sin(a * (3 * x + 5 * z) + p[2]) + 0.1f * noise(rng);
      heightMap[cellIndex(x, z)] = amplitude * h;
    }
  }
  memcpy(targetHeightMap, heightMap, sizeof(heightMap));
}
