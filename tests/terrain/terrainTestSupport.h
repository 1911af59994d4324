#pragma once
// Shared helpers of the terrain tests: recording the loading-screen and camera hooks (with the
// number of generator draws made before each status), counting draws, hashing the world.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gameRnd.h"
#include "foundation/vecmath.h"

// Draws needed to get from state `from` to state `to` (at most `limit`; -1 when not reached).
int64_t drawsBetween(uint64_t from, uint64_t to, int64_t limit = 50'000'000);

struct StatusCall {
  std::string text;
  float progress;
  int64_t draws;  // draws made since the recorder started
};

// Installs both hooks for its lifetime; records every call.
class HookRecorder {
 public:
  HookRecorder();
  ~HookRecorder();
  std::vector<StatusCall> status;
  std::vector<Vec4> cameraCalls;

 private:
  uint64_t shadowState;
  int64_t shadowDraws = 0;
  static HookRecorder* active;
  static void onStatus(const char* text, float progress);
  static void onCamera(Vec4 pos);
};

// FNV-1a over the bytes of the world arrays (heights, target, tiles, water, previous water).
uint64_t hashWorld();
uint64_t hashBytes(const void* p, size_t n, uint64_t h = 1469598103934665603ull);

// Fills heightMap (and targetHeightMap) with smooth random relief from a private generator.
void fillRandomRelief(uint32_t seed, float amplitude);
