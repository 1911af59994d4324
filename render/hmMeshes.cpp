// The camera-centred meshes rebuilt every frame and their draws. Vertices carry the coordinates
// of the copy of each cell that lies around the camera; every array access wraps with & 255.
//
// The coordinates are 16-bit, but the free camera is never wrapped: they are stored relative to
// a multiple of 256 near the camera (vertex register 7), so a camera far out still gets the copy
// of the world around it instead of overflowing coordinates.
#include <algorithm>
#include <cmath>

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"
#include "game/settings.h"
#include "game/startup_hooks.h"
#include "game/frame.h"
#include "game/update_step.h"
#include "render/hmRender.h"
#include "render/shaderConsts.h"

alignas(16) float displayHeightMap[HMAP_CELLS];
alignas(16) float displayDepthMap[HMAP_CELLS];
int patchInstanceCount = 0;
int landQuadCount = 0;
int landTriangleCount = 0;
bool cutLandBackFaces = true;
int horizonQuadCount = 0;
int waterQuadCount = 0;

namespace {
using LandVertex = TerrainVertex;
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

// The land heights of the grid vertices (local grid order), for the view test of the quads.
alignas(16) float landH[HMAP_CELLS];
alignas(16) float waterH[HMAP_CELLS];  // and the water surface

// The multiple of 256 the stored coordinates are relative to.
int baseX = 0, baseZ = 0;

inline float heightAt(int x, int z) { return displayHeightMap[cellIndex(x, z)]; }

// Whether any part of a box (centre, half sizes) may lie in the view of viewProjMatrix: the
// box's range of clip coordinates against the left, right, top, bottom and near planes. Quads
// and patches outside it are not drawn, which spares the vertex work of about two thirds of the
// land around the camera.
struct ViewTest {
  Vec4 r0, r1, r2, r3, a0, a1, a2;
  ViewTest() {
    const Mat4& m = viewProjMatrix;
    r0 = m.rows[0], r1 = m.rows[1], r2 = m.rows[2], r3 = m.rows[3];
    a0 = abs(r0), a1 = abs(r1), a2 = abs(r2);
  }
  bool visible(float x, float y, float z, float ex, float ey, float ez) const {
    alignas(16) float c[4], e[4];
    (r0 * x + r1 * y + r2 * z + r3).store(c);
    (a0 * ex + a1 * ey + a2 * ez).store(e);
    const float w = c[3], ew = e[3];
    if (c[0] + w + e[0] + ew < 0.0f || c[0] - w - e[0] - ew > 0.0f) return false;
    if (c[1] + w + e[1] + ew < 0.0f || c[1] - w - e[1] - ew > 0.0f) return false;
    return c[2] + e[2] >= 0.0f;
  }
  // The cell quad with corner (x, z) and these corner heights.
  bool quad(int x, int z, float h0, float h1, float h2, float h3) const {
    const float lo = std::min(std::min(h0, h1), std::min(h2, h3)), hi = std::max(std::max(h0, h1), std::max(h2, h3));
    return visible((float)x + 0.5f, (lo + hi) * 0.5f, (float)z + 0.5f, 0.5f, (hi - lo) * 0.5f + 0.01f, 0.5f);
  }
};

// Back faces are culled: a triangle whose plane has the eye behind it draws no pixel, so the
// land leaves it out of its index list instead of shading its vertices and setting it up. The
// margin (a relative 1e-3, a sixteenth of a degree) leaves the nearly edge-on ones, where the
// rasteriser's own sign could differ, to the rasteriser.
struct FacingTest {
  float ex, ey, ez;
  explicit FacingTest(Vec4 eye) : ex(eye.x()), ey(eye.y()), ez(eye.z()) {}
  // The triangle p, p + a, p + b (the order that faces up on flat land).
  bool away(float px, float py, float pz, float ax, float ay, float az, float bx, float by, float bz) const {
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float vx = ex - px, vy = ey - py, vz = ez - pz;
    const float d = nx * vx + ny * vy + nz * vz;
    if (d >= 0.0f) return false;
    const float nn = nx * nx + ny * ny + nz * nz, vv = vx * vx + vy * vy + vz * vz;
    return d * d > 1e-6f * nn * vv;
  }
};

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

void buildPatches(int ox, int oz, const ViewTest& view) {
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
      const float h0 = heightAt(x, z), h1 = heightAt(x + 1, z), h2 = heightAt(x, z + 1), h3 = heightAt(x + 1, z + 1);
      if (!view.quad(x, z, h0, h1, h2, h3)) continue;
      PatchInstance& r = p[patchInstanceCount++];
      r.x = (int16_t)(x - baseX);
      r.z = (int16_t)(z - baseZ);
      r.h[0] = h0;
      r.h[1] = h1;
      r.h[2] = h2;
      r.h[3] = h3;
    }
  }
  unlock_vb(patchInstanceVB);
}

void buildLand(int ox, int oz, const ViewTest& view) {
  LandVertex* v = (LandVertex*)lock_vb(landVB, 0, 0);
  ASSERT(v);
  for (int k = 0; k < HMAP_SIZE; ++k)
    for (int n = 0; n < HMAP_SIZE; ++n) {
      LandVertex& r = *v++;
      r.x = (int16_t)(ox + n - baseX);
      r.z = (int16_t)(oz + k - baseZ);
      r.h = landH[k * 256 + n] = heightAt(ox + n, oz + k);
    }
  unlock_vb(landVB);

  uint16_t* ip = (uint16_t*)lock_ib(landIB, 0, 0);
  ASSERT(ip);
  landQuadCount = 0;
  landTriangleCount = 0;
  const FacingTest facing(cameraMatrix.rows[3]);
  for (int k = 0; k < HMAP_SIZE - 1; ++k) {
    for (int n = 0; n < HMAP_SIZE - 1; ++n) {
      if (!inLandCircle(k, n) || inNearBlock(k, n)) continue;
      const SurfaceTile& tile = tileMap[cellIndex(ox + n, oz + k)];
      if (tile.isBuildingTile()) {
        emitBuildingPiece(tile, ox + n, oz + k);
        continue;
      }
      const int q = 256 * k + n;
      const float h0 = landH[q], h1 = landH[q + 1], h2 = landH[q + 256], h3 = landH[q + 257];
      if (!view.quad(ox + n, oz + k, h0, h1, h2, h3)) continue;
      // Triangles (q, q+256, q+1) and (q+1, q+256, q+257); one that faces away is culled.
      const float x = (float)(ox + n), z = (float)(oz + k);
      const bool first = !cutLandBackFaces || !facing.away(x, h0, z, 0.0f, h2 - h0, 1.0f, 1.0f, h1 - h0, 0.0f);
      const bool second =
          !cutLandBackFaces || !facing.away(x + 1.0f, h1, z, -1.0f, h2 - h1, 1.0f, 0.0f, h3 - h1, 1.0f);
      if (first && second) {
        ip = emitGridQuad(ip, q);
        landTriangleCount += 2;
      } else if (first || second) {
        const int t[3] = {first ? q : q + 1, q + 256, first ? q + 1 : q + 257};
        for (int i : t) *ip++ = (uint16_t)i;
        ++landTriangleCount;
      } else {
        continue;
      }
      ++landQuadCount;
    }
  }
  unlock_ib(landIB);
}

void buildHorizon(int rx, int rz, Vec4 cam) {
  LandVertex* v = (LandVertex*)lock_vb(horizonVB, 0, 0);
  ASSERT(v);
  fillHorizonVertices(v, rx, rz, cam, baseX, baseZ);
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

void buildWater(int ox, int oz, float c, bool high, const ViewTest& view) {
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
        o.h = waterH[k * 256 + n] = surface;
        (prev[i] + (cur[i] - prev[i]) * c).storeu(o.foamUv);
        o.foam = foam;
      } else {
        WaterVertexLow& o = *vl++;
        o.x = sx;
        o.z = sz;
        o.h = waterH[k * 256 + n] = surface;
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
      const int v = 256 * k + n;
      if (!view.quad(x, z, waterH[v], waterH[v + 1], waterH[v + 256], waterH[v + 257])) continue;
      ip = emitGridQuad(ip, v);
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

void fillHorizonVertices(TerrainVertex* v, int rx, int rz, Vec4 cam, int baseX, int baseZ) {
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
      TerrainVertex& o = *v++;
      o.x = (int16_t)(x - baseX);
      o.z = (int16_t)(z - baseZ);
      o.h = h;
    }
  }
}

float foamCrossFade(int step, float fraction) { return 1.0f - std::fabs(((float)step + fraction - 20.0f) * 0.05f); }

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
  const ViewTest view;
  buildPatches(ox, oz, view);
  buildLand(ox, oz, view);
  // A late frame (a backlog of steps, 20 t above 1) would extrapolate the water past the step:
  // where it flows fast that throws the surface far above or below the land. The water stays
  // between the last two steps' states.
  const float cw = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
  for (int i = 0; i < HMAP_CELLS; ++i)
    displayDepthMap[i] = prevWaterMap[i].depth + cw * (waterMap[i].depth - prevWaterMap[i].depth);
  if (high) buildHorizon(rx, rz, cam);
  buildWater(ox, oz, cw, high, view);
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
  if (landTriangleCount > 0) {
    set_vertex_decl(landDecl);
    set_shader(landShader);
    set_ib(landIB);
    set_vb(0, landVB, 0, 8);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, HMAP_CELLS, 0, landTriangleCount);
  }
}

void drawWater(float fraction) {
  const bool high = gfxQuality == 1;
  if (high) {
    set_texture(0, apertureMapCur);
    set_texture(4, foamTexture);
    setPsConst(12, foamCrossFade(foamStep, fraction), 0.0f, 0.0f, 0.0f);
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
