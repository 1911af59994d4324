#pragma once
// Shared fixture for the gameplay tests: a flat dry world, empty object lists, a known
// generator state, and recording hooks for everything gameplay emits (debug shapes, shadow
// casters, instance records, the screen tint) or asks of later modules.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/gameRnd.h"
#include "foundation/vecmath.h"
#include "gameplay/gameobj.h"

class InstRender;

struct Recorded {
  struct Box {
    Vec4 centre;
    float halfSize;
    uint32_t color;
  };
  struct SolidBox {
    Vec4 a, b;
    uint32_t color;
    float margin;
  };
  struct Simple {
    InstRender* batch;
    Mat4 m;
    uint32_t color;
  };
  struct Spline {
    InstRender* batch;
    Vec4 rows[4];
    Vec4 side0, side1;
    uint32_t color0, color1;
  };
  std::vector<Box> boxes;
  std::vector<SolidBox> solidBoxes;
  std::vector<Vec4> shadowCasters;  // (x, y, z, r)
  std::vector<Simple> simple;
  std::vector<Spline> splines;
  std::vector<InstRender*> order;  // batch of every record in emission order
  std::vector<Vec4> tints;
  int renderInstancesCalls = 0;
  int resetViewCalls = 0;
  int regenerateCalls = 0;
  bool guiMode = false;
  // Run by the regenerate hook (after counting), e.g. destroyWorldObjects.
  void (*onRegenerate)() = nullptr;
};
extern Recorded rec;

// Distinct fake batches for the wyvern records.
InstRender* fakeBatch(int i);

class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Every cell's land and target height := h; no water; tiles reset.
void flatWorld(float h);
void setWater(int x, int z, float depth);
// Destroys every game object and every spell, and resets the wyvern spawner and the player.
void clearAllObjects();
// Number of draws between two generator states (from the state a to the state b).
int drawsBetween(uint64_t a, uint64_t b);
// Runs n object steps of 0.05 s.
void stepObjects(int n);
// The camera used by wrapNearCamera in the tests.
extern Vec4 testCameraPos;

inline float lane(Vec4 v, int i) {
  alignas(16) float f[4];
  v.store(f);
  return f[i];
}
#define EXPECT_VEC3_NEAR(v, X, Y, Z, eps) \
  do {                                    \
    Vec4 v_ = (v);                        \
    EXPECT_NEAR(v_.x(), (X), (eps));      \
    EXPECT_NEAR(v_.y(), (Y), (eps));      \
    EXPECT_NEAR(v_.z(), (Z), (eps));      \
  } while (0)
