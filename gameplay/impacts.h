#pragma once
// The disc-shaped world edits of projectile impacts and the water source objects. Every edit
// covers the cells of the open disc of radius r around (pos.x, pos.z) (a cell exactly at
// distance r is not touched) and wraps around the world edges.
#include "gameplay/gameobj.h"

// Boils off water (never below 0) or, on dry cells, scorches the overlay.
void burnGround(Vec4 pos, float r);
// A hemisphere of water, r deep at the centre.
void addWaterSphere(Vec4 pos, float r);
// A paraboloid of height r * amount at the centre added to targetHeightMap.
void raiseTarget(Vec4 pos, float r, float amount);
// depth := max(0, depth + (1 - d^2 / r^2) amount).
void addWaterDisc(Vec4 pos, float r, float amount);

class WaterSource;
// Merges the rate into the nearest living source within twice the radius (destroying it when
// the sum is exactly 0, then null), or makes a new source.
WaterSource* addWaterSource(Vec4 pos, float radius, float rate);

class WaterSource : public PlacedObject {
 public:
  static DynArray<WaterSource*> instances;

  float radius;
  float rate;  // depth per second at the centre; negative for a sink
  // pos: y follows the land-and-water surface.

  WaterSource(Vec4 pos, float radius, float rate);

  // Waters (or drains) its disc, then rides on the surface.
  void updatePos(float dt) override;
  // A post from the surface with a cube on top, sized by the cube root of |rate|.
  void renderDebug(float t, float frac) override;
};
