// The camera-centred meshes rebuilt every frame and their draws. Vertices carry the coordinates
// of the copy of each cell that lies around the camera; every array access wraps with & 255.
//
// The coordinates are 16-bit, but the free camera is never wrapped: they are stored relative to
// a multiple of 256 near the camera (vertex register 7), so a camera far out still gets the copy
// of the world around it instead of overflowing coordinates.
#include <cmath>

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"
#include "game/settings.h"
#include "game/startup_hooks.h"
#include "game/update_step.h"
#include "render/hmRender.h"
#include "render/shaderConsts.h"

alignas(16) float displayHeightMap[HMAP_CELLS];
alignas(16) float displayDepthMap[HMAP_CELLS];
int patchInstanceCount = 0;
int landQuadCount = 0;
int horizonQuadCount = 0;
int waterQuadCount = 0;

namespace {
struct LandVertex {
  int16_t x, z;
  float h;
};
struct PatchInstance {
  int16_t x, z;
  float h[4];
};
struct WaterVertexHigh {
  int16_t x, z;
  float h;
  float foamUv[4];
  float foam;
};
struct WaterVertexLow {
  int16_t x, z;
  float h;
  float foam;
};
static_assert(sizeof(LandVertex) == 8 && sizeof(PatchInstance) == 20);
static_assert(sizeof(WaterVertexHigh) == 28 && sizeof(WaterVertexLow) == 12);

constexpr float kWet = 0.1f;  // deeper than this counts as water

// The multiple of 256 the stored coordinates are relative to.
int baseX = 0, baseZ = 0;

inline float heightAt(int x, int z) { return displayHeightMap[cellIndex(x, z)]; }


// Within the 130-cell circle around the grid centre (a and b: twice the quad centre's offset).
inline bool inLandCircle(int k, int n) {
  const int a = 2 * k - 255, b = 2 * n - 255;
  return a * a + b * b <= 67600;
}
// The two triangles of the grid quad whose first vertex is q.
inline uint16_t* emitGridQuad(uint16_t* ip, int q) {
  const int t[6] = {q, q + 256, q + 1, q + 1, q + 256, q + 257};
  for (int i : t) *ip++ = (uint16_t)i;
  return ip;
}
inline bool inNearBlock(int k, int n) { return k >= 95 && k <= 158 && n >= 95 && n <= 158; }

void buildPatches(int ox, int oz) {
  PatchInstance* p = (PatchInstance*)lock_vb(patchInstanceVB, 0, 0);
  ASSERT(p);
  patchInstanceCount = 0;
  for (int k = 95; k <= 158; ++k) {
    for (int n = 95; n <= 158; ++n) {
      const int x = ox + n, z = oz + k;
      const SurfaceTile& tile = tileMap[cellIndex(x, z)];
      if (tile.isBuildingTile()) {
        emitBuildingPiece(tile, x, z);
        continue;
      }
      PatchInstance& r = p[patchInstanceCount++];
      r.x = (int16_t)(x - baseX);
      r.z = (int16_t)(z - baseZ);
      r.h[0] = heightAt(x, z);
      r.h[1] = heightAt(x + 1, z);
      r.h[2] = heightAt(x, z + 1);
      r.h[3] = heightAt(x + 1, z + 1);
    }
  }
  unlock_vb(patchInstanceVB);
}

void buildLand(int ox, int oz) {
  LandVertex* v = (LandVertex*)lock_vb(landVB, 0, 0);
  ASSERT(v);
  for (int k = 0; k < HMAP_SIZE; ++k)
    for (int n = 0; n < HMAP_SIZE; ++n) {
      LandVertex& r = *v++;
      r.x = (int16_t)(ox + n - baseX);
      r.z = (int16_t)(oz + k - baseZ);
      r.h = heightAt(ox + n, oz + k);
    }
  unlock_vb(landVB);

  uint16_t* ip = (uint16_t*)lock_ib(landIB, 0, 0);
  ASSERT(ip);
  landQuadCount = 0;
  for (int k = 0; k < HMAP_SIZE - 1; ++k) {
    for (int n = 0; n < HMAP_SIZE - 1; ++n) {
      if (!inLandCircle(k, n) || inNearBlock(k, n)) continue;
      const SurfaceTile& tile = tileMap[cellIndex(ox + n, oz + k)];
      if (tile.isBuildingTile()) {
        emitBuildingPiece(tile, ox + n, oz + k);
        continue;
      }
      ip = emitGridQuad(ip, 256 * k + n);
      ++landQuadCount;
    }
  }
  unlock_ib(landIB);
}

void buildHorizon(int rx, int rz, Vec4 cam) {
  LandVertex* v = (LandVertex*)lock_vb(horizonVB, 0, 0);
  ASSERT(v);
  const int hx0 = (rx - 383) & -4, hz0 = (rz - 383) & -4;
  const float cx = cam.x(), cz = cam.z();
  for (int r = 0; r < HORIZON_GRID; ++r) {
    for (int s = 0; s < HORIZON_GRID; ++s) {
      const int x = hx0 + 4 * s, z = hz0 + 4 * r;
      const int i = cellIndex(x, z);
      float h = displayDepthMap[i] + displayHeightMap[i];
      const float dx = (float)x - cx, dz = (float)z - cz;
      const float d = (std::sqrt(dx * dx + dz * dz) - 128.0f) / 256.0f;
      if (d > 0.0f) h -= 128.0f * d * d;
      LandVertex& o = *v++;
      o.x = (int16_t)(x - baseX);
      o.z = (int16_t)(z - baseZ);
      o.h = h;
    }
  }
  unlock_vb(horizonVB);
}

// The surface of a dry cell: just below the mean water surface of its wet neighbours when that
// lies below its own land, else 0.1 under the land.
float skirtHeight(int x, int z, float h) {
  static const int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  float sum = 0.0f;
  int count = 0;
  for (const auto& o : kNeighbours) {
    const int j = cellIndex(x + o[0], z + o[1]);
    if (displayDepthMap[j] > kWet) {
      sum += displayHeightMap[j] + displayDepthMap[j];
      ++count;
    }
  }
  if (count == 0) return h - kWet;
  const float mean = sum / (float)count;
  return mean <= h ? mean - kWet : h - kWet;
}

void buildWater(int ox, int oz, float c, bool high) {
  void* base = lock_vb(waterVB, 0, 0);
  ASSERT(base);
  const Vec4* cur = foamCoords[foamCoordBuffer];
  const Vec4* prev = foamCoords[foamCoordBuffer ^ 1];
  WaterVertexHigh* vh = (WaterVertexHigh*)base;
  WaterVertexLow* vl = (WaterVertexLow*)base;
  for (int k = 0; k < HMAP_SIZE; ++k) {
    for (int n = 0; n < HMAP_SIZE; ++n) {
      const int x = ox + n, z = oz + k;
      const int i = cellIndex(x, z);
      const float d = displayDepthMap[i], h = displayHeightMap[i];
      const float surface = d > kWet ? h + d - kWet : skirtHeight(x, z, h);
      const float foam = prevWaterMap[i].foam + c * (waterMap[i].foam - prevWaterMap[i].foam);
      const int16_t sx = (int16_t)(x - baseX), sz = (int16_t)(z - baseZ);
      if (high) {
        WaterVertexHigh& o = *vh++;
        o.x = sx;
        o.z = sz;
        o.h = surface;
        (prev[i] + (cur[i] - prev[i]) * c).storeu(o.foamUv);
        o.foam = foam;
      } else {
        WaterVertexLow& o = *vl++;
        o.x = sx;
        o.z = sz;
        o.h = surface;
        o.foam = foam;
      }
    }
  }
  unlock_vb(waterVB);

  uint16_t* ip = (uint16_t*)lock_ib(waterIB, 0, 0);
  ASSERT(ip);
  waterQuadCount = 0;
  for (int k = 0; k < HMAP_SIZE - 1; ++k) {
    for (int n = 0; n < HMAP_SIZE - 1; ++n) {
      if (!inLandCircle(k, n)) continue;
      const int x = ox + n, z = oz + k;
      const int corners[4] = {cellIndex(x, z), cellIndex(x + 1, z), cellIndex(x, z + 1), cellIndex(x + 1, z + 1)};
      bool wet = false;
      for (int j : corners) wet = wet || waterMap[j].depth > kWet || prevWaterMap[j].depth > kWet;
      if (!wet) continue;
      ip = emitGridQuad(ip, 256 * k + n);
      ++waterQuadCount;
    }
  }
  unlock_ib(waterIB);
}

void setSunAndSky() {
  setPsVec(0, select(maskXYZ(), curSunDir, Vec4::splat(sunConeCos)));
  for (int i = 0; i < 12; ++i) setPsVec(1 + i, curSkyColors[i]);
}
}  // namespace

void landGridCentre(Vec4 cameraPos, int* rx, int* rz) {
  *rx = (int)std::floor(cameraPos.x() + 0.5f);
  *rz = (int)std::floor(cameraPos.z() + 0.5f);
}

void updateLandRender(float t) {
  const float c = 20.0f * t;
  const bool high = gfxQuality == 1;
  if (terrainDirty) {
    uploadHeights(0, 0, HMAP_SIZE, HMAP_SIZE);
    calcNormals(0, 0, HMAP_SIZE, HMAP_SIZE);
    if (high) calcAperture(0, 0, HMAP_SIZE, HMAP_SIZE);
    uploadColors(0, 0, HMAP_SIZE, HMAP_SIZE);
    terrainDirty = 0;
  }
  if (high) interpTexture(apertureMapCur, apertureMapOld, apertureMapNew, c, 256);
  interpTexture(normalMapCur, normalMapOld, normalMapNew, c, 1024);

  calcDisplayHeights(displayHeightMap, t);
  const Vec4 cam = cameraMatrix.rows[3];
  int rx, rz;
  landGridCentre(cam, &rx, &rz);
  const int ox = rx - 128, oz = rz - 128;
  baseX = rx & ~255;
  baseZ = rz & ~255;
  buildPatches(ox, oz);
  buildLand(ox, oz);
  // A late frame (a backlog of steps, 20 t above 1) would extrapolate the water past the step:
  // where it flows fast that throws the surface far above or below the land. The water stays
  // between the last two steps' states.
  const float cw = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
  for (int i = 0; i < HMAP_CELLS; ++i)
    displayDepthMap[i] = prevWaterMap[i].depth + cw * (waterMap[i].depth - prevWaterMap[i].depth);
  if (high) buildHorizon(rx, rz, cam);
  buildWater(ox, oz, cw, high);
}

void drawLand(float) {
  const bool high = gfxQuality == 1;
  if (high) set_texture(0, apertureMapCur);
  set_texture(1, normalMapCur);
  set_texture(2, colorTexture);
  set_texture(3, overlayTexture);
  set_texture(4, detailTexture);
  for (int s = high ? 0 : 1; s <= 4; ++s) set_sampler_address(s, 0, 0, 0);
  setVsConst(16, 1.0f / 256, 1.0f / 256, 1.0f / 512, 1.0f / 2048);
  setVsConst(7, (float)baseX, 0.0f, (float)baseZ, 0.0f);
  setSunAndSky();

  if (patchInstanceCount > 0) {
    set_vertex_decl(patchDecl);
    set_vb(0, patchVB, 0, 8);
    set_vb(1, patchInstanceVB, 0, 20);
    set_instancing(patchInstanceCount);
    set_ib(patchIB);
    set_shader(landInstShader);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 25, 0, 32);
    set_instancing(0);
  }
  if (landQuadCount > 0) {
    set_vertex_decl(landDecl);
    set_shader(landShader);
    set_ib(landIB);
    set_vb(0, landVB, 0, 8);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMAP_CELLS, 0, 2 * landQuadCount);
  }
}

void drawWater(float fraction) {
  const bool high = gfxQuality == 1;
  if (high) {
    set_texture(0, apertureMapCur);
    set_texture(4, foamTexture);
    const float w = 1.0f - std::fabs(((float)foamStep + fraction - 20.0f) * 0.05f);
    setPsConst(12, w, 0.0f, 0.0f, 0.0f);
  }
  if (waterQuadCount <= 0) return;
  set_vertex_decl(waterDecl);
  set_shader(waterShader);
  set_ib(waterIB);
  set_vb(0, waterVB, 0, high ? 28 : 12);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMAP_CELLS, 0, 2 * waterQuadCount);
}

void drawHorizon() {
  if (horizonQuadCount <= 0) return;
  set_vertex_decl(landDecl);
  set_shader(horizonShader);
  set_ib(horizonIB);
  set_vb(0, horizonVB, 0, 8);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HORIZON_GRID * HORIZON_GRID, 0, 2 * horizonQuadCount);
}
