#include "gameplay/impacts.h"

#include <cmath>

#include "gameplay/gameplayHooks.h"
#include "terrain/hmWorld.h"

DynArray<WaterSource*> WaterSource::instances;

namespace {

// Calls f(cell index, d^2, r^2) for every cell of the open disc of radius r around the
// position's x and z; the ranges hold every cell with d^2 < r^2, each exactly once.
template <class F>
void forDiscCells(Vec4 pos, float r, F&& f) {
  const float cx = pos.x(), cz = pos.z();
  const float r2 = r * r;
  const int z0 = floor4(cz - r) + 1, z1 = floor4(cz + r);
  const int x0 = floor4(cx - r) + 1, x1 = floor4(cx + r);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const float dx = (float)x - cx, dz = (float)z - cz;
      const float d2 = dx * dx + dz * dz;
      if (d2 >= r2) continue;
      f(cellIndex(x, z), d2, r2);
    }
  }
}

}  // namespace

void burnGround(Vec4 pos, float r) {
  const Vec4 scorch(0.1f, 0.1f, 0.1f, 1.0f);
  forDiscCells(pos, r, [&](int i, float d2, float r2) {
    WaterCell& w = waterMap[i];
    if (w.depth > 0) {
      // The water boils off; the ground under it is not burnt.
      w.depth -= std::sqrt(r2 - d2);
      if (w.depth < 0) w.depth = 0;
    } else {
      paintTileOverlay(tileMap[i], scorch, 1.0f - d2 / r2, OVERLAY_KIND_SCORCH);
    }
  });
}

void addWaterSphere(Vec4 pos, float r) {
  forDiscCells(pos, r, [](int i, float d2, float r2) { waterMap[i].depth += std::sqrt(r2 - d2); });
}

void raiseTarget(Vec4 pos, float r, float amount) {
  forDiscCells(pos, r, [=](int i, float d2, float r2) {
    targetHeightMap[i] += (1.0f - d2 / r2) * r * amount;
  });
}

void addWaterDisc(Vec4 pos, float r, float amount) {
  forDiscCells(pos, r, [=](int i, float d2, float r2) {
    float d = waterMap[i].depth + (1.0f - d2 / r2) * amount;
    waterMap[i].depth = d > 0 ? d : 0.0f;
  });
}

WaterSource* addWaterSource(Vec4 pos, float radius, float rate) {
  WaterSource* best = nullptr;
  float bestD2 = 4.0f * radius * radius;  // within twice the radius counts as near
  for (int i = 0; i < WaterSource::instances.size(); i++) {
    WaterSource* s = WaterSource::instances[i];
    // A source already marked is freed at the end of the step: water merged into it would be
    // lost.
    if (s->deleted) continue;
    float d2 = lengthSq3(s->pos - pos).x();
    if (d2 < bestD2) {
      best = s;
      bestD2 = d2;
    }
  }
  if (best) {
    best->rate += rate;
    if (best->rate == 0.0f) {
      best->destroy();
      return nullptr;
    }
    return best;
  }
  return new WaterSource(pos, radius, rate);
}

WaterSource::WaterSource(Vec4 p, float radius_, float rate_) : radius(radius_), rate(rate_) {
  pos = prevPos = wrapPos(p);
  instances.push(this);
}

void WaterSource::updatePos(float dt) {
  addWaterDisc(pos, radius, rate * dt);
  // Onto the highest land-plus-water level of the 1 x 1 square around it.
  pos = addY(pos, landPenetration(true, pos, 0.5f).y());
}

void WaterSource::renderDebug(float, float frac) {
  const float size = std::pow(std::fabs(rate), 0.33333f);
  Vec4 p;
  const Vec4 base = wrapNearCamera(*interpPos(&p, frac));
  const Vec4 top = addY(base, 2.5f * size);
  const ArgbColor colour(rate > 0 ? 0xFF2299FFu : 0xFF000000u);
  emitDebugSolidBox(base, top, colour, 0.1f * size);
  emitDebugBox(top, 0.5f * size, colour);
}
