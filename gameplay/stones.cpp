/*
 * Scatters stones over the wrapped 256 x 256 map and keeps them standing on the land. placeStones
 * starts a grid walk whose cell visitor picks a random point and hands it to a placer, which
 * constructs a stone there. Each update settles the stone again on the current height map, and
 * drawing blends its last two positions.
 */
#include "gameplay/stones.h"

#include <cmath>

#include "foundation/gameRnd.h"
#include "foundation/log.h"
#include "gameplay/gameplayHooks.h"
#include "terrain/hmWorld.h"

Stone1StaticObject::Stone1StaticObject(float x, float z) {
  orientation = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
  pos = prevPos = wrapPos(Vec4(x, 0.0f, z, 1.0f));
  yaw = 2.0f * (float)M_PI * gameRnd.nextFloat();
  scale = 0.6f + 0.9f * gameRnd.nextFloat();
  // Drawn blue first: the first draw tints blue, the third red.
  const float s1 = gameRnd.nextSigned();
  const float s2 = gameRnd.nextSigned();
  const float s3 = gameRnd.nextSigned();
  color = vec4ToColor(Vec4(0.75f + 0.1f * s3, 0.75f + 0.1f * s2, 0.75f + 0.1f * s1, 0.0f));
  updatePos(0.0f);
  instances.push(this);
}

void Stone1StaticObject::update(float dt) {
  prevPos = pos;
  updatePos(dt);
  // Both positions get the same shift, so a stone that wraps over the map edge is not drawn
  // sweeping across the whole map.
  const Vec4 o = wrapOffset(pos);
  pos += o;
  prevPos += o;
}

Vec4* Stone1StaticObject::getPos(Vec4* out) {
  *out = pos;
  return out;
}

void Stone1StaticObject::setPos(Vec4 p) { pos = prevPos = wrapPos(p); }

Vec4* Stone1StaticObject::interpPos(Vec4* out, float frac) {
  *out = prevPos + (pos - prevPos) * frac;
  return out;
}

void Stone1StaticObject::updatePos(float) {
  // Water is ignored: stones stand on lake beds.
  pos = addY(pos, landPenetration(false, pos, 0.0f).y());
  const Vec4 n = landNormalAt(pos.x(), pos.z());
  orientation = quatMul(quatRotationY(yaw), quatArc(n, Vec4(0.0f, 1.0f, 0.0f, 0.0f)));
  if (n.y() < STONE_MIN_NORMAL_Y) destroy();
}

void Stone1StaticObject::renderShadow(float, float frac) {
  Vec4 p;
  const Mat4 m = matFromQuat(orientation, wrapNearCamera(*interpPos(&p, frac)), scale);
  emitShadowSpheres(stone1Batch, m, scale);
}

void Stone1StaticObject::render(float, float frac) {
  Vec4 p;
  emitSimpleInstanceQuat(stone1Batch, wrapNearCamera(*interpPos(&p, frac)), orientation, scale,
                         color);
}

// Ground rising 1 per cell towards +x gives (-2, 2, 0), normalised to y = 0.707, which just passes
// the 0.7 limit in updatePos.
Vec4 landNormalAt(float x, float z) {
  const int i = ftoi(x), j = ftoi(z);
  // The mask wraps neighbours around the map edge, negative ones too: -1 & 255 is 255.
  auto h = [](int a, int b) { return heightMap[(b & 255) * 256 + (a & 255)]; };
  return normalize3(Vec4(h(i - 1, j) - h(i + 1, j), 2.0f, h(i, j - 1) - h(i, j + 1), 0.0f));
}

GenMapCellPoints::GenMapCellPoints(IWalkMapPoint* t, int32_t n) : target(t), pointsPerCell(n) {}

void GenMapCellPoints::visitCell(float x, float z, float size) {
  for (int32_t i = 0; i < pointsPerCell; i++) {
    // Separate statements fix the order of the draws; C++ leaves the evaluation order of call
    // arguments open.
    const float u1 = gameRnd.nextFloat();
    const float u2 = gameRnd.nextFloat();
    target->visitPoint(x + size * u1, z + size * u2);
  }
}

void walkMap(int level, IWalkMapGrid* grid) {
  // Each finer level quadruples the calls: -4 already makes 2^24 cells.
  ASSERT(level >= -4);
  if (level > 8) level = 8;
  if (level >= 0) {
    const int size = 1 << level;
    for (int z = 0; z < 256; z += size)
      for (int x = 0; x < 256; x += size) grid->visitCell((float)x, (float)z, (float)size);
  } else {
    // Level -2 gives k = 4: cells of side 0.25, 1,024 along each axis.
    const int k = 1 << -level;
    const float size = 1.0f / (float)k;
    for (int iz = 0; iz < 256 * k; iz++)
      for (int ix = 0; ix < 256 * k; ix++)
        grid->visitCell((float)ix * size, (float)iz * size, size);
  }
}

void placeStones() {
  PlaceObject<Stone1StaticObject> placer;
  GenMapCellPoints cells(&placer, 1);
  walkMap(3, &cells);
}
