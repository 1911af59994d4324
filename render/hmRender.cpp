// Terrain renderer resources and the map passes that keep the graphics card's copies of the
// world up to date. Every pass renders into level 0 of its target without a depth buffer and
// covers the whole 256 x 256 map.
#include "render/hmRender.h"

#include <utility>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "engine/dds_texture.h"
#include "foundation/log.h"
#include "game/settings.h"
#include "game/startup_hooks.h"
#include "render/shaderConsts.h"

// Starts at 1 because the textures have no usable content yet; updateLandRender clears it once it
// has uploaded the whole map.
uint8_t terrainDirty = 1;

Texture* heightTexture = nullptr;
Texture* colorTexture = nullptr;
Texture* overlayTexture = nullptr;
Texture* normalMapOld = nullptr;
Texture* normalMapNew = nullptr;
Texture* normalMapCur = nullptr;
Texture* apertureMapOld = nullptr;
Texture* apertureMapNew = nullptr;
Texture* apertureMapCur = nullptr;
Texture* detailTexture = nullptr;
Texture* foamTexture = nullptr;

Shader* landShader = nullptr;
Shader* landInstShader = nullptr;
Shader* waterShader = nullptr;
Shader* loadColorShader = nullptr;
Shader* loadFloatShader = nullptr;
Shader* calcNormShader = nullptr;
Shader* calcAperShaders[3] = {nullptr, nullptr, nullptr};
Shader* interpTexShader = nullptr;
Shader* horizonShader = nullptr;

VertexBuf* pointVB = nullptr;
VertexBuf* landVB = nullptr;
VertexBuf* horizonVB = nullptr;
VertexBuf* patchInstanceVB = nullptr;
VertexBuf* waterVB = nullptr;
VertexBuf* patchVB = nullptr;
IndexBuf* patchIB = nullptr;
IndexBuf* landIB = nullptr;
IndexBuf* horizonIB = nullptr;
IndexBuf* waterIB = nullptr;

IDirect3DVertexDeclaration9* landDecl = nullptr;
IDirect3DVertexDeclaration9* patchDecl = nullptr;
IDirect3DVertexDeclaration9* waterDecl = nullptr;
IDirect3DVertexDeclaration9* colorPointDecl = nullptr;
IDirect3DVertexDeclaration9* floatPointDecl = nullptr;

namespace {
constexpr uint8_t F1 = 1, F2 = 2, F4 = 4, COLOR = 5, SHORT2 = 6;
constexpr uint8_t POS = 0, COL = 2, TEX = 3;
// Ends each element list. The second field is the stream number, and 255 marks the end.
constexpr VertexElem END = {0, 255, 0, 0, 0};

const VertexElem kLandDecl[] = {{0, 0, SHORT2, POS, 0}, {4, 0, F1, POS, 1}, END};
// Stream 0 holds the 25 shared patch corners and stream 1 one 20-byte PatchInstance per cell:
// SHORT2 at 0, the four corner heights at 4. Offsets here must move together with that struct.
const VertexElem kPatchDecl[] = {{0, 0, F2, POS, 0}, {0, 1, SHORT2, POS, 1}, {4, 1, F4, POS, 2}, END};
// Offsets follow WaterVertexHigh (28 bytes) and, in the list below, WaterVertexLow (12 bytes).
// Foam keeps the usage TEX 1 in both, though it moves from byte 24 to byte 8.
const VertexElem kWaterDeclHigh[] = {
    {0, 0, SHORT2, POS, 0}, {4, 0, F1, POS, 1}, {8, 0, F4, TEX, 0}, {24, 0, F1, TEX, 1}, END};
const VertexElem kWaterDeclLow[] = {{0, 0, SHORT2, POS, 0}, {4, 0, F1, POS, 1}, {8, 0, F1, TEX, 1}, END};
const VertexElem kColorPointDecl[] = {{0, 0, SHORT2, POS, 0}, {4, 0, COLOR, COL, 0}, END};
const VertexElem kFloatPointDecl[] = {{0, 0, SHORT2, POS, 0}, {4, 0, F1, TEX, 0}, END};

constexpr int kRenderArgb = 1, kRenderR32F = 6;

// One upload point: its cell, then four bytes that kFloatPointDecl reads as a float and
// kColorPointDecl as a packed colour. The size is fixed at 8 because pointVB is allocated as
// POINT_BATCH * 8 bytes.
struct PointRecord {
  int16_t x, z;
  union {
    float value;
    uint32_t color;
  };
};
static_assert(sizeof(PointRecord) == 8);

// Only the value 1 selects the high path; every other setting runs the low one.
bool highQuality() { return gfxQuality == 1; }

template <class T>
void freeTex(T*& t) {
  free_texture(t);
  t = nullptr;
}

// Rectangles do not wrap: one that crosses the map edge has to be split by the caller, since
// drawPoints indexes the world arrays without & 255.
void checkRect(int x0, int z0, int nx, int nz) {
  ASSERT(nx>0 && nz>0);
  ASSERT(x0>=0 && z0>=0 && x0+nx<=HMAP_SIZE && z0+nz<=HMAP_SIZE);
}

// The world repeats every 256 cells, so a sample past one edge of a map has to read the opposite
// edge.
void setWrap(int stage) { set_sampler_address(stage, 0, 0, 0); }


// One point per cell of the rectangle into target, 4096 points per fill of pointVB.
template <class Value>
void drawPoints(Texture* target, Shader* shader, IDirect3DVertexDeclaration9* decl, int x0, int z0, int nx,
                int nz, Value value) {
  set_render_texture(target, 0, false);
  set_shader(shader);
  set_vertex_decl(decl);
  set_vb(0, pointVB, 0, sizeof(PointRecord));
  // Scale and offset from cell to clip space, with z flipped: cell 0 gives -1 and cell 192 gives
  // 192 / 128 - 1 = 0.5. Direct3D 9 has pixel centres at whole coordinates, so each point lands on
  // its own texel without a half-pixel shift.
  setVsConst(16, 1.0f / 128, -1.0f / 128, -1.0f, 1.0f);
  PointRecord* vp = (PointRecord*)lock_vb(pointVB, 0, 0);
  ASSERT(vp);
  int n = 0;
  for (int z = z0; z < z0 + nz; ++z) {
    for (int x = x0; x < x0 + nx; ++x) {
      PointRecord& p = vp[n];
      p.x = (int16_t)x;
      p.z = (int16_t)z;
      value(p, z * HMAP_SIZE + x);
      // The buffer must be unlocked before it is drawn, then locked again for the next batch. The
      // whole map makes 65,536 / 4,096 = 16 full batches.
      if (++n == POINT_BATCH) {
        unlock_vb(pointVB);
        draw_prim(D3DPT_POINTLIST, 0, n);
        vp = (PointRecord*)lock_vb(pointVB, 0, 0);
        ASSERT(vp);
        n = 0;
      }
    }
  }
  // After an exact multiple of 4,096 points the buffer is locked again but empty, so it is
  // unlocked in any case and drawn only if points remain.
  unlock_vb(pointVB);
  if (n > 0) draw_prim(D3DPT_POINTLIST, 0, n);
}

// A derived map of the height texture into the new one of an old/new pair.
void derivedMapPass(Texture*& oldMap, Texture*& newMap, Shader* shader, int x0, int z0, int nx, int nz) {
  // The latest map becomes the start of the blend and the older one is drawn over. The pointers
  // are passed by reference so that the globals themselves change places.
  std::swap(oldMap, newMap);
  set_render_texture(newMap, 0, false);
  set_shader(shader);
  set_texture(0, heightTexture);
  setWrap(0);
  // Clip to texture coordinates: 0.501953125 is 0.5 + 0.5 / 256, half a texel of the height
  // texture, so the left edge at -1 samples the centre of texel 0.
  setVsConst(17, 0.5f, -0.5f, 0.501953125f, 0.501953125f);
  setPsConst(0, 1.0f / 256, 1.0f / 256, 0.0f, 0.0f);
  // Shrinks and moves the full-screen quad onto the rectangle. The whole map gives scale 1 and
  // offset 0; x0 = 0 with nx = 64 gives scale 0.25 and offset -0.75, which covers -1 to -0.5.
  setVsConst(16, nx / 256.0f, nz / 256.0f, (2.0f * x0 - 256 + nx) / 256.0f, -(2.0f * z0 - 256 + nz) / 256.0f);
  draw_fullscreen_quad();
}

// The mesh shared by all near patches: 5 x 5 corners from 0 to 1 across one cell, and 4 x 4 quads
// of two triangles, hence 96 indices. drawLand repeats these sizes as 25 vertices and 32
// triangles.
void createPatchBuffers() {
  patchVB = new_vb(25 * 8, VB_STATIC);
  patchIB = new_ib(96, VB_STATIC);
  if (!patchVB || !patchIB) fatalError("Can't create land VB");
  float* v = (float*)lock_vb(patchVB, 0, 0);
  ASSERT(v);
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 5; ++col) {
      *v++ = col / 4.0f;
      *v++ = row / 4.0f;
    }
  unlock_vb(patchVB);
  uint16_t* ip = (uint16_t*)lock_ib(patchIB, 0, 0);
  ASSERT(ip);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      const uint16_t a = (uint16_t)(5 * row + col);
      // Same winding as emitGridQuad, so patches and land grid face the same way under culling;
      // the first quad is 0, 5, 1 and 1, 5, 6.
      const uint16_t q[6] = {a, (uint16_t)(a + 5), (uint16_t)(a + 1), (uint16_t)(a + 1), (uint16_t)(a + 5),
                             (uint16_t)(a + 6)};
      for (uint16_t i : q) *ip++ = i;
    }
  unlock_ib(patchIB);
}
}  // namespace

void markTerrainDirty() { terrainDirty = 1; }

// The list is fixed because the grid moves with the camera. The caller's buffer must hold
// HORIZON_IB_INDICES, which is 191 x 191 x 6, the full grid without the hole.
int fillHorizonIndices(uint16_t* out) {
  int quads = 0;
  for (int r = 0; r < HORIZON_GRID - 1; ++r) {
    for (int s = 0; s < HORIZON_GRID - 1; ++s) {
      // Twice the offset of the quad's first vertex from the grid centre, which keeps the half
      // steps in integers. The limit 3844 is 62 squared, so the hole has a radius of 31 vertices
      // or 124 cells, inside the 130-cell land circle, and the two meshes overlap. In row 95, s =
      // 64 gives 1 + 3969 and stays; s = 65 gives 1 + 3721 and is left out.
      const int m = 2 * r - (HORIZON_GRID - 1), i = 2 * s - (HORIZON_GRID - 1);
      if (m * m + i * i < 3844) continue;
      const int a = HORIZON_GRID * r + s;
      const int q[6] = {a, a + HORIZON_GRID, a + 1, a + 1, a + HORIZON_GRID, a + HORIZON_GRID + 1};
      for (int k : q) *out++ = (uint16_t)k;
      ++quads;
    }
  }
  return quads;
}

void initLandRender() {
  releaseLandRender();
  setLoadingStatus("Compiling land shaders", -1.0f);
  // Quality fixes the shaders, the water layout and the size of waterVB here, while the frame code
  // reads gfxQuality again. After a change of quality this must run again before the next frame.
  const bool high = highQuality();

  landDecl = make_vertex_decl(kLandDecl);
  patchDecl = make_vertex_decl(kPatchDecl);
  waterDecl = make_vertex_decl(high ? kWaterDeclHigh : kWaterDeclLow);
  colorPointDecl = make_vertex_decl(kColorPointDecl);
  floatPointDecl = make_vertex_decl(kFloatPointDecl);

  landShader = new_shader(high ? "dr_land.sh" : "land.sh", nullptr);
  // Name and value each end in a NUL, and the literal's own final NUL closes the list.
  landInstShader = new_shader(high ? "dr_land.sh" : "land.sh", "INST\0 1\0");
  waterShader = new_shader(high ? "dr_water.sh" : "water.sh", nullptr);
  loadColorShader = new_shader("load_color.sh", nullptr);
  loadFloatShader = new_shader("load_float.sh", nullptr);
  calcNormShader = new_shader(high ? "calc_norm.sh" : "calc_norm_low.sh", nullptr);
  // One shader per landShadows level. All three are built because calcAperture picks one at each
  // pass, so that setting can change without a new start-up.
  if (high) {
    calcAperShaders[0] = new_shader("calc_aper.sh", "QUALITY\0 0\0");
    calcAperShaders[1] = new_shader("calc_aper.sh", "QUALITY\0 1\0");
    calcAperShaders[2] = new_shader("calc_aper.sh", "QUALITY\0 2\0");
  }
  interpTexShader = new_shader("interp_tex.sh", nullptr);
  horizonShader = new_shader("horizon.sh", nullptr);

  if (high) {
    apertureMapOld = new_render_texture(256, 256, kRenderArgb);
    apertureMapNew = new_render_texture(256, 256, kRenderArgb);
    apertureMapCur = new_render_texture(256, 256, kRenderArgb);
    if (!apertureMapOld || !apertureMapNew || !apertureMapCur) fatalError("can't create land textures");
  }
  normalMapOld = new_render_texture(1024, 1024, kRenderArgb);
  normalMapNew = new_render_texture(1024, 1024, kRenderArgb);
  normalMapCur = new_render_texture(1024, 1024, kRenderArgb);
  colorTexture = new_render_texture(256, 256, kRenderArgb);
  overlayTexture = new_render_texture(256, 256, kRenderArgb);
  heightTexture = new_render_texture(256, 256, kRenderR32F);
  detailTexture = load_dds_texture("detail.dds");
  if (high) foamTexture = load_dds_texture("foam.dds");
  if (!normalMapOld || !normalMapNew || !normalMapCur || !colorTexture || !overlayTexture || !heightTexture ||
      !detailTexture)
    fatalError("can't create land textures");

  if (!(pointVB = new_vb(POINT_BATCH * 8, 0))) fatalError("Can't create color VB");
  // HMAP_CELLS is 65,536 vertices, the most that 16-bit indices can address.
  if (!(landVB = new_vb(HMAP_CELLS * 8, 0))) fatalError("Can't create land VB");
  if (!(horizonVB = new_vb(HORIZON_GRID * HORIZON_GRID * 8, 0))) fatalError("Can't create land VB");
  // One instance for each cell of the 64 x 64 near block that buildPatches walks.
  if (!(patchInstanceVB = new_vb(4096 * 20, 0))) fatalError("Can't create land VB");
  if (!(waterVB = new_vb(HMAP_CELLS * (high ? 28 : 12), 0))) fatalError("Can't create water VB");
  createPatchBuffers();

  // 365,574 is 6 x (255 x 255 - 64 x 64): every grid quad except the near block, which the patches
  // draw. The land circle keeps the real count lower.
  if (!(landIB = new_ib(LAND_IB_INDICES, VB_STATIC))) fatalError("Can't create land IB");
  landQuadCount = 0;
  landTriangleCount = 0;
  if (!(horizonIB = new_ib(HORIZON_IB_INDICES, VB_STATIC))) fatalError("Can't create land IB");
  uint16_t* hp = (uint16_t*)lock_ib(horizonIB, 0, 0);
  ASSERT(hp);
  horizonQuadCount = fillHorizonIndices(hp);
  unlock_ib(horizonIB);
  if (!(waterIB = new_ib(WATER_IB_INDICES, 0))) fatalError("Can't create water IB");
  waterQuadCount = 0;

  resetFoam();
  // The new textures must be filled before anything samples them.
  terrainDirty = 1;
}

// Also runs at the first start, when all these pointers are still null, so the free calls must
// accept null. Setting each pointer to null afterwards makes a second release harmless.
void releaseLandRender() {
  for (Texture** t : {&heightTexture, &colorTexture, &overlayTexture, &normalMapOld, &normalMapNew, &normalMapCur,
                      &apertureMapOld, &apertureMapNew, &apertureMapCur, &detailTexture, &foamTexture})
    freeTex(*t);
  for (Shader** s : {&landShader, &landInstShader, &waterShader, &loadColorShader, &loadFloatShader,
                     &calcNormShader, &calcAperShaders[0], &calcAperShaders[1], &calcAperShaders[2],
                     &interpTexShader, &horizonShader}) {
    free_shader(*s);
    *s = nullptr;
  }
  for (VertexBuf** b : {&pointVB, &landVB, &horizonVB, &patchInstanceVB, &waterVB, &patchVB}) {
    free_vb(*b);
    *b = nullptr;
  }
  for (IndexBuf** b : {&patchIB, &landIB, &horizonIB, &waterIB}) {
    free_ib(*b);
    *b = nullptr;
  }
}

// Adds the water depth, so the normal and aperture maps follow the water surface where there is
// water. Must run before calcNormals and calcAperture, which sample this texture.
void uploadHeights(int x0, int z0, int nx, int nz) {
  checkRect(x0, z0, nx, nz);
  drawPoints(heightTexture, loadFloatShader, floatPointDecl, x0, z0, nx, nz,
             [](PointRecord& p, int i) { p.value = heightMap[i] + waterMap[i].depth; });
}

// Tile colour and overlay go to separate targets, so the rectangle is drawn twice; neither pass
// depends on the heights.
void uploadColors(int x0, int z0, int nx, int nz) {
  checkRect(x0, z0, nx, nz);
  drawPoints(colorTexture, loadColorShader, colorPointDecl, x0, z0, nx, nz,
             [](PointRecord& p, int i) { p.color = tileMap[i].color; });
  drawPoints(overlayTexture, loadColorShader, colorPointDecl, x0, z0, nx, nz,
             [](PointRecord& p, int i) { p.color = tileMap[i].overlay; });
}

void calcNormals(int x0, int z0, int nx, int nz) {
  checkRect(x0, z0, nx, nz);
  derivedMapPass(normalMapOld, normalMapNew, calcNormShader, x0, z0, nx, nz);
}

void calcAperture(int x0, int z0, int nx, int nz) {
  checkRect(x0, z0, nx, nz);
  // The setting may come from the registry unchecked: there are exactly three shaders.
  const int q = landShadows < 0 ? 0 : landShadows > 2 ? 2 : landShadows;
  // The aperture maps and shaders exist only in high quality, so callers must check that first, as
  // updateLandRender does.
  derivedMapPass(apertureMapOld, apertureMapNew, calcAperShaders[q], x0, z0, nx, nz);
}

void interpTexture(Texture* cur, Texture* oldMap, Texture* newMap, float fraction, int size) {
  set_render_texture(cur, 0, false);
  set_shader(interpTexShader);
  set_texture(0, oldMap);
  set_texture(1, newMap);
  setWrap(0);
  setWrap(1);
  // Half a texel for the given size: 0.501953125 for 256 and 0.50048828125 for 1024. A wrong size
  // would sample between texels and blur or shift the blended map.
  const float half = 0.5f + 0.5f / (float)size;
  setVsConst(16, 0.5f, -0.5f, half, half);
  setPsConst(0, fraction, fraction, fraction, fraction);
  draw_fullscreen_quad();
}
