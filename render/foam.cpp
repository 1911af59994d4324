// Foam advection: once per update step the foam amounts (and, in quality "high", two layers of
// foam texture coordinates) are carried along with the water's flow by tracing each cell back
// along its velocity and sampling bilinearly. Each texture layer is renewed every 40 steps from
// a fresh random rotation and offset, the two half a period apart, so the water draw can
// cross-fade them before the drift stretches the pattern too far.
#include <cmath>

#include "foundation/gameRnd.h"
#include "game/settings.h"
#include "game/update_step.h"
#include "render/hmRender.h"

alignas(16) Vec4 foamCoords[2][HMAP_CELLS];
int foamCoordBuffer = 0;
int foamStep = 0;

void resetFoam() {
  for (int z = 0; z < HMAP_SIZE; ++z)
    for (int x = 0; x < HMAP_SIZE; ++x)
      foamCoords[0][z * HMAP_SIZE + x] = foamCoords[1][z * HMAP_SIZE + x] =
          Vec4((float)x, (float)z, (float)z, (float)x);
  foamCoordBuffer = 0;
  foamStep = 0;
}

namespace {
// The renewed coordinates of one layer: the cell's position relative to the camera (whose cell
// is at 128), turned by theta and offset.
void renewLayer(Vec4* buf, bool layerB, Vec4 cam) {
  const float theta = gameRnd.nextFloat() * 6.2831855f;
  const float ou = 256.0f * gameRnd.nextFloat();
  const float ov = 256.0f * gameRnd.nextFloat();
  const int rx = (int)std::floor(cam.x() + 0.5f), rz = (int)std::floor(cam.z() + 0.5f);
  const float c = std::cos(theta), s = std::sin(theta);
  for (int z = 0; z < HMAP_SIZE; ++z) {
    for (int x = 0; x < HMAP_SIZE; ++x) {
      const float g = (float)((x - rx + 128) & HMAP_MASK), f = (float)((z - rz + 128) & HMAP_MASK);
      const float u = g * c + f * s + ou, v = f * c - g * s + ov;
      Vec4& p = buf[z * HMAP_SIZE + x];
      p = layerB ? Vec4(p.x(), p.y(), u, v) : Vec4(u, v, p.z(), p.w());
    }
  }
}
}  // namespace

void advectFoam(float dt) {
  const bool high = gfxQuality == 1;
  foamCoordBuffer ^= 1;
  const Vec4* src = foamCoords[foamCoordBuffer ^ 1];
  Vec4* dst = foamCoords[foamCoordBuffer];
  for (int z = 0; z < HMAP_SIZE; ++z) {
    for (int x = 0; x < HMAP_SIZE; ++x) {
      const int i = z * HMAP_SIZE + x;
      const float ux = (waterMap[cellIndex(x - 1, z)].vx + waterMap[i].vx) * 0.5f;
      const float uz = (waterMap[cellIndex(x, z - 1)].vz + waterMap[i].vz) * 0.5f;
      const float sx = (float)x - ux * dt, sz = (float)z - uz * dt;
      const int ix = floorInt(sx), iz = floorInt(sz);
      const float fx = sx - (float)ix, fz = sz - (float)iz;
      const int i00 = cellIndex(ix, iz), i10 = cellIndex(ix + 1, iz);
      const int i01 = cellIndex(ix, iz + 1), i11 = cellIndex(ix + 1, iz + 1);
      if (high) {
        const Vec4 top = src[i00] + (src[i10] - src[i00]) * fx;
        const Vec4 bottom = src[i01] + (src[i11] - src[i01]) * fx;
        dst[i] = top + (bottom - top) * fz;
      }
      const float top = prevWaterMap[i00].foam + (prevWaterMap[i10].foam - prevWaterMap[i00].foam) * fx;
      const float bottom = prevWaterMap[i01].foam + (prevWaterMap[i11].foam - prevWaterMap[i01].foam) * fx;
      waterMap[i].foam = (top + (bottom - top) * fz + waterMap[i].foam) * 0.5f;
    }
  }
  if (high) {
    foamStep += 1;
    if (foamStep == 20) {
      renewLayer(dst, false, cameraMatrix.rows[3]);
    } else if (foamStep == 40) {
      foamStep = 0;
      renewLayer(dst, true, cameraMatrix.rows[3]);
    }
  }
  terrainDirty = 1;
}
