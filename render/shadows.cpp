/*
 * Collects shadow-casting spheres over a frame, sorts them into screen tiles and multiplies their
 * shadows into the current target with instanced tile quads. beginShadowFrame empties the lists,
 * addShadowCaster bins each sphere with the frame's matrices, and renderShadowPass then sweeps the
 * tiles once per shader variant. A tile's spheres sit in a linked list of chunks held in shared
 * arrays. The sweep writes through one instance buffer whose lock, count and variant are
 * file-level state.
 */
#include "render/shadows.h"

#include <cstring>

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "engine/debugVis.h"
#include "foundation/log.h"
#include "game/frame.h"
#include "game/settings.h"
#include "game/update_step.h"
#include "gameplay/gameplayHooks.h"
#include "render/shaderConsts.h"
#include "render/sky.h"

ShadowTile shadowTiles[SHADOW_TILES];
DynArray<ShadowChunk> shadowChunks;
DynArray<int> shadowChunkNext;
DynArray<Vec4> shadowCasters;
ShadowPassStats shadowPassStats;

namespace {
constexpr int kVariants = 4;
// Spheres per instance of each variant. As powers of two from 8 down to 1 they split a tile's list
// without padding: 13 spheres become one 8, one 4 and one 1.
constexpr int kNumVec[kVariants] = {8, 4, 2, 1};
// Whole records that fit SHADOW_INSTANCE_VB_BYTES: 76032 / 132 = 576 for eight spheres, 76032 / 68
// = 1118 rounded down for four. Keep in step with the buffer size and recordBytes.
constexpr int kCapacity[kVariants] = {576, 1118, 2112, 3801};

VertexBuf* shadowQuadVB = nullptr;
IndexBuf* shadowQuadIB = nullptr;
VertexBuf* shadowInstanceVB = nullptr;
IDirect3DVertexDeclaration9* shadowDecls[kVariants] = {};
Shader* shadowShaders[kVariants] = {};
uint8_t* vbptr = nullptr;
int shadowInstanceCount = 0;
int currentVariant = 0;

int recordBytes(int variant) { return 4 + 16 * kNumVec[variant]; }

// A new chunk is opened only when a ninth sphere arrives, so a full last chunk stays last with
// countInLast 8, and a tile in use never has a count of 0.
void appendToTile(ShadowTile& t, Vec4 v) {
  if (t.lastChunk >= 0 && t.countInLast < 8) {
    shadowChunks[t.lastChunk].v[t.countInLast++] = v;
    return;
  }
  // Taken before the push. Both arrays grow together, so one index finds a chunk and its
  // successor.
  const int c = shadowChunks.size();
  shadowChunks.push().v[0] = v;
  shadowChunkNext.push(-1);
  if (t.lastChunk >= 0) {
    shadowChunkNext[t.lastChunk] = c;
    ++t.extraChunks;
  } else {
    t.firstChunk = c;
  }
  t.lastChunk = c;
  t.countInLast = 1;
}

void drawPending() {
  set_instancing(shadowInstanceCount);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
  shadowInstanceCount = 0;
}

void lockInstances() {
  ASSERT(!vbptr);
  vbptr = (uint8_t*)lock_vb(shadowInstanceVB, 0, 0);
  ASSERT(vbptr);
  shadowInstanceCount = 0;
}

void writeInstance(int col, int row, const Vec4* v) {
  // Locking waits for the first record, so a variant without instances draws nothing. On a full
  // buffer the flush draws the batch and locks again, which returns the count to 0 before the
  // offset below is computed.
  if (!vbptr)
    lockInstances();
  else if (shadowInstanceCount >= kCapacity[currentVariant])
    flushShadowInstances(false);
  uint8_t* p = vbptr + (size_t)shadowInstanceCount * recordBytes(currentVariant);
  const int16_t cr[2] = {(int16_t)col, (int16_t)row};
  memcpy(p, cr, 4);
  for (int k = 0; k < kNumVec[currentVariant]; ++k) {
    alignas(16) float f[4];
    v[k].store(f);
    memcpy(p + 4 + 16 * k, f, 16);
  }
  ++shadowInstanceCount;
  ++shadowPassStats.instances[currentVariant];
}

template <class T>
void freeStorage(DynArray<T>& a) {
  DynArray<T> dying;  // takes the block and frees it
  dying.data = a.data;
  dying.num = a.num;
  dying.capacity = a.capacity;
  // Without this the global array's own destructor would free the same block a second time.
  a.data = nullptr;
  a.num = a.capacity = 0;
}

// Truncation towards zero of a value already clamped into [0, hi].
int tileIndex(float f, float hi) {
  f = f > hi ? hi : f;
  f = f > 0.0f ? f : 0.0f;
  return (int)f;
}
}  // namespace

void resetShadowTiles() {
  for (ShadowTile& t : shadowTiles) t = {-1, -1, 0, 0};
  shadowChunks.clear();  // the storage stays for the next frame
  shadowChunkNext.clear();
}

void beginShadowFrame() {
  shadowCasters.clear();
  resetShadowTiles();
}

bool shadowTileRect(Vec4 centre, float radius, const Mat4& viewProj, Vec4 cullScale, int* col0, int* row0,
                    int* col1, int* row1) {
  alignas(16) float p[4], e[4];
  transform(select(maskXYZ(), centre, Vec4::splat(1.0f)), viewProj).store(p);
  (cullScale * radius).store(e);
  // The largest w within the sphere's reach; testing against it rejects only spheres wholly beyond
  // a side.
  const float W = p[3] + e[3];
  for (int i = 0; i < 2; ++i)
    if (p[i] + e[i] < -W || p[i] - e[i] > W) return false;
  if (p[2] + e[2] < 0.0f || p[2] - e[2] > W) return false;
  // The centre is divided by its own w, the extent by the smaller w of the sphere's near side,
  // which widens the rectangle. With w 10 and extents of 2 in w and 4 in x, the half width is 4 /
  // 8 = 0.5, not 0.4. The floor of 0.1 keeps both divisors positive near or behind the camera
  // plane.
  const float cw = p[3] > 0.1f ? p[3] : 0.1f;
  const float hw = p[3] - e[3] > 0.1f ? p[3] - e[3] : 0.1f;
  float lo[2], hi[2];
  for (int i = 0; i < 2; ++i) {
    const float c = p[i] / cw, h = e[i] / hw;
    lo[i] = c - h;
    hi[i] = c + h;
    // A bound that is not a number (a NaN position or infinite extent times zero) has no place.
    if (!(lo[i] <= hi[i])) return false;
  }
  // Clamped as floats: converting an out-of-range float to int is undefined.
  *col0 = tileIndex((lo[0] + 1.0f) * 8.0f, 15.0f);
  *col1 = tileIndex((hi[0] + 1.0f) * 8.0f, 15.0f);
  *row0 = tileIndex((lo[1] + 1.0f) * 4.5f, 8.0f);
  *row1 = tileIndex((hi[1] + 1.0f) * 4.5f, 8.0f);
  // For example, x bounds of -0.25 and 0.3 give 6.0 and 10.4, so columns 6 to 10; a bound of
  // exactly 1 gives 16 and is clamped to 15.
  return *col0 <= *col1 && *row0 <= *row1;
}

void binShadowSphere(Vec4 v, Vec4 centre, float radius) {
  int c0, r0, c1, r1;
  if (!shadowTileRect(centre, radius, viewProjMatrix, cullScale, &c0, &r0, &c1, &r1)) return;
  for (int row = r0; row <= r1; ++row)
    for (int col = c0; col <= c1; ++col) appendToTile(shadowTiles[row * SHADOW_TILE_COLS + col], v);
}

void addShadowCaster(Vec4 position, float r) {
  const Vec4 v = select(maskXYZ(), position, Vec4::splat(r));
  shadowCasters.push(v);
  // Along the sun's axis this bound runs from 2r on the sunward side of the caster to 8r on the
  // far side.
  binShadowSphere(v, position - curSunDir * (3.0f * r), 5.0f * r);
}

void initObjectShadows() {
  if (gfxQuality != 1) return;
  for (int i = 0; i < kVariants; ++i) {
    VertexElem decl[12];
    int n = 0;
    decl[n++] = {0, 0, 6, 0, 0};
    decl[n++] = {0, 1, 6, 0, 1};
    // The offsets must match writeInstance: the tile's column and row fill bytes 0 to 3, sphere k
    // starts at 4 + 16k. With eight spheres the list takes 11 of the 12 elements, end marker
    // included.
    for (int k = 0; k < kNumVec[i]; ++k) decl[n++] = {(uint16_t)(4 + 16 * k), 1, 4, 3, (uint8_t)k};
    decl[n++] = {0, 255, 0, 0, 0};
    shadowDecls[i] = make_vertex_decl(decl);
  }
  shadowQuadVB = new_vb(16, VB_STATIC);
  shadowQuadIB = new_ib(6, VB_STATIC);
  shadowInstanceVB = new_vb(SHADOW_INSTANCE_VB_BYTES, 0);
  if (!shadowQuadVB || !shadowQuadIB || !shadowInstanceVB) fatalError("Can't create shadows VB");
  int16_t* vp = (int16_t*)lock_vb(shadowQuadVB, 0, 0);
  ASSERT(vp);
  const int16_t corners[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  memcpy(vp, corners, sizeof corners);
  unlock_vb(shadowQuadVB);
  uint16_t* ip = (uint16_t*)lock_ib(shadowQuadIB, 0, 0);
  ASSERT(ip);
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  memcpy(ip, idx, sizeof idx);
  unlock_ib(shadowQuadIB);
  static const char* const defines[kVariants] = {"NUMVEC\0 8\0", "NUMVEC\0 4\0", "NUMVEC\0 2\0",
                                                 "NUMVEC\0 1\0"};
  for (int i = 0; i < kVariants; ++i) shadowShaders[i] = new_shader("dr_shadow.sh", defines[i]);
  addShadowCasterHook = addShadowCaster;
}

void releaseObjectShadows() {
  if (addShadowCasterHook == addShadowCaster) addShadowCasterHook = nullptr;
  // A lock still open here has to be closed before the buffer is freed.
  if (vbptr) unlock_vb(shadowInstanceVB);
  vbptr = nullptr;
  for (Shader*& s : shadowShaders) {
    free_shader(s);
    s = nullptr;
  }
  free_vb(shadowQuadVB);
  free_ib(shadowQuadIB);
  free_vb(shadowInstanceVB);
  shadowQuadVB = nullptr;
  shadowQuadIB = nullptr;
  shadowInstanceVB = nullptr;
  for (auto*& d : shadowDecls) d = nullptr;  // the declaration cache owns them
  freeStorage(shadowChunks);
  freeStorage(shadowChunkNext);
  freeStorage(shadowCasters);
}

void flushShadowInstances(bool last) {
  if (!vbptr) {
    if (!last) ASSERT(vbptr);  // only the last flush of a sweep may find nothing locked
    return;
  }
  unlock_vb(shadowInstanceVB);
  vbptr = nullptr;
  if (shadowInstanceCount > 0) {
    drawPending();
    ++shadowPassStats.draws;
  }
  if (!last) lockInstances();
}

void renderShadowPass() {
  shadowPassStats = {};
  // Comes before the early return, so without shadow buffers the target still ends up white, which
  // means unshadowed.
  clear_color(0xFFFFFFFFu);
  if (!shadowInstanceVB) return;
  setPsVec(16, cameraMatrix.rows[3]);
  blend_mul();
  // Scale and offset that undo the tile mapping of shadowTileRect: column 8 gives 8 * 0.125 - 1 =
  // 0, row 9 gives 1.
  setVsConst(15, 0.125f, 2.0f / 9.0f, -1.0f, -1.0f);
  set_vb(0, shadowQuadVB, 0, 4);
  set_ib(shadowQuadIB);
  for (int i = 0; i < kVariants; ++i) {
    currentVariant = i;
    set_shader(shadowShaders[i]);
    set_vertex_decl(shadowDecls[i]);
    set_vb(1, shadowInstanceVB, 0, recordBytes(i));
    for (int row = 0; row < SHADOW_TILE_ROWS; ++row) {
      for (int col = 0; col < SHADOW_TILE_COLS; ++col) {
        const ShadowTile& t = shadowTiles[row * SHADOW_TILE_COLS + col];
        if (t.lastChunk < 0) continue;
        const ShadowChunk& lastChunk = shadowChunks[t.lastChunk];
        if (i == 0) {
          int c = t.firstChunk;
          for (int k = 0; k < t.extraChunks; ++k, c = shadowChunkNext[c]) writeInstance(col, row, shadowChunks[c].v);
          if (t.countInLast == 8) writeInstance(col, row, lastChunk.v);
        } else if (i == 1 && (t.countInLast & 4)) {
          writeInstance(col, row, lastChunk.v);
        } else if (i == 2 && (t.countInLast & 2)) {
          // The bits of countInLast say which variants run, and the higher bits say how many
          // spheres they already took. With 7 spheres, variant 1 draws v[0..3], this one v[4..5]
          // and the last one v[6].
          writeInstance(col, row, lastChunk.v + (t.countInLast & 4));
        } else if (i == 3 && (t.countInLast & 1)) {
          writeInstance(col, row, lastChunk.v + (t.countInLast & 6));
        }
      }
    }
    // The batch must be drawn before the next variant changes the shader and the record size; it
    // leaves the buffer unlocked, so the next variant starts at offset 0.
    if (vbptr) flushShadowInstances(true);
  }
  set_instancing(0);
  blend_off();
}

void drawShadowCastersDebug() {
  for (int i = 0; i < shadowCasters.size(); ++i) {
    const Vec4 c = shadowCasters[i];
    const float r = c.w();
    const Vec4 p = select(maskXYZ(), c, Vec4::splat(1.0f));
    debugVisCross(p, r, ArgbColor(0xFF000000u));
    debugVisCross(p - curSunDir * (3.0f * r), 5.0f * r, ArgbColor(0xFF00FF00u));
  }
}
