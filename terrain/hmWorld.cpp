// The world arrays, their cell operations, and the per-step world: terrain morph, shallow water
// and the footprint query.
#include "terrain/hmWorld.h"

#include <algorithm>
#include <cstring>

#include "foundation/log.h"

alignas(16) float heightMap[HMAP_CELLS];
alignas(16) float targetHeightMap[HMAP_CELLS];
alignas(16) WaterCell waterMap[HMAP_CELLS];
alignas(16) WaterCell prevWaterMap[HMAP_CELLS];
alignas(16) LayerStack layerMap[HMAP_CELLS];
alignas(16) SurfaceTile tileMap[HMAP_CELLS];
alignas(16) float outflowDepthMap[HMAP_CELLS];

// ---------------------------------------------------------------------------------------------
// Layer stacks

void LayerStack::addSnow(uint32_t amount) {
  snow = (uint16_t)std::min<uint32_t>(snow + amount, 65535);
  flags &= ~4u;
}

void LayerStack::pushLayer(int type, uint32_t amount) {
  ASSERT(type>=LT_NONE && type<=LT_SNOW);
  if (amount == 0) return;
  if (type == LT_SNOW) {
    addSnow(amount);
    return;
  }
  snow = 0;
  flags &= ~7u;
  uint16_t capped = (uint16_t)std::min<uint32_t>(amount, 65535);
  uint32_t t = (uint32_t)type & 15;
  if (thickness[0] != 0 && (int)t != layerType(0)) {
    memmove(&thickness[1], &thickness[0], 7 * sizeof(uint16_t));
    thickness[0] = capped;
    types = (types << 4) | t;
  } else if (thickness[0] != 0) {
    thickness[0] = (uint16_t)std::min<uint32_t>(thickness[0] + amount, 65535);
  } else {
    types = t;
    thickness[0] = capped;
  }
}

void LayerStack::removeLayers(uint32_t amount) {
  if (amount == 0) return;
  flags &= ~4u;
  if (snow >= amount) {
    snow = (uint16_t)(snow - amount);
    return;
  }
  amount -= snow;
  snow = 0;
  flags &= ~3u;
  while (thickness[0] != 0) {
    if (thickness[0] > amount) {
      thickness[0] = (uint16_t)(thickness[0] - amount);
      return;
    }
    amount -= thickness[0];
    memmove(&thickness[0], &thickness[1], 7 * sizeof(uint16_t));
    thickness[7] = 0;
    types >>= 4;
  }
}

// ---------------------------------------------------------------------------------------------
// Colours

ColorRamp makeColorGradient(Vec4 a, Vec4 b) {
  ColorRamp r;
  for (int i = 0; i <= 256; i++) r.entries[i] = a + (b - a) * ((float)i * 0.00390625f);
  return r;
}

Vec4 sampleColorRamp(const ColorRamp& ramp, float v) {
  float t = v * 256.0f;
  // A NaN value takes entry 0 like a value below the range (it must never index the table).
  if (!(t > 0.0f)) return ramp.entries[0];
  if (t >= 256.0f) return ramp.entries[256];
  int i = (int)t;
  return ramp.entries[i] + (ramp.entries[i + 1] - ramp.entries[i]) * (t - (float)i);
}

void paintTileOverlay(SurfaceTile& tile, Vec4 color, float amount, uint32_t kind) {
  Vec4 o = colorToVec4(tile.overlay);
  tile.overlay = vec4ToColor(o + (color - o) * amount);
  if (amount >= 0.5f) tile.flags = (tile.flags & ~TILE_KIND_MASK) | (kind & 15) << TILE_KIND_SHIFT;
}

// ---------------------------------------------------------------------------------------------
// World lifecycle

void clearHeightmap() {
  memset(heightMap, 0, sizeof(heightMap));
  memset(targetHeightMap, 0, sizeof(targetHeightMap));
  memset(layerMap, 0, sizeof(layerMap));
  for (SurfaceTile& t : tileMap) {
    t.color = 0xFF808080u;
    t.overlay = 0;
    t.flags = 1;
  }
  memset(waterMap, 0, sizeof(waterMap));
}

void getHeightRange(float& minHt, float& maxHt) {
  float lo = heightMap[0], hi = heightMap[0];
  for (int i = 1; i < HMAP_CELLS; i++) {
    float h = heightMap[i];
    if (h < lo)
      lo = h;
    else if (h > hi)
      hi = h;
  }
  minHt = lo;
  maxHt = hi;
}

void initTileMap() {
  for (SurfaceTile& t : tileMap) {
    t.color = 0;
    t.overlay = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Terrain morph

namespace {

const __m128 kSignMask = _mm_set1_ps(-0.0f);

// The morph rule on four cells at once; the vector twin of morphCell.
inline __m128 morph4(__m128 land, __m128 d, __m128 k, __m128 s) {
  __m128 a = _mm_andnot_ps(kSignMask, d);
  __m128 step = _mm_min_ps(_mm_add_ps(_mm_mul_ps(a, k), s), a);
  return _mm_add_ps(land, _mm_or_ps(step, _mm_and_ps(d, kSignMask)));
}

}  // namespace

void morphLandToTarget(float dt) {
  const __m128 s = _mm_set1_ps(dt);
  const __m128 k = _mm_set1_ps(std::min(0.2f * dt, 1.0f));
  const __m128 settled = _mm_set1_ps(0.001f);
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    __m128 land = _mm_load_ps(heightMap + i);
    __m128 d = _mm_sub_ps(_mm_load_ps(targetHeightMap + i), land);
    // A settled group is not rewritten; one moving cell moves all four.
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(kSignMask, d), settled)) == 15) continue;
    _mm_store_ps(heightMap + i, morph4(land, d, k, s));
  }
}

void calcDisplayHeights(float* out, float t) {
  const __m128 s = _mm_set1_ps(t);
  const __m128 k = _mm_set1_ps(std::min(0.2f * t, 1.0f));
  for (int i = 0; i < HMAP_CELLS; i += 4) {
    __m128 land = _mm_load_ps(heightMap + i);
    __m128 d = _mm_sub_ps(_mm_load_ps(targetHeightMap + i), land);
    _mm_storeu_ps(out + i, morph4(land, d, k, s));
  }
}

// ---------------------------------------------------------------------------------------------
// Shallow water
//
// The step's phases (copy, velocity smoothing, faces and foam, transfer) run per row as a
// wavefront over the map, so that each row's data is reused while it is still in the cache;
// the cell arithmetic is that of the phases run one after another over the whole map.
//
// Every phase but the transfer is independent of cell order. The transfer computes each cell's
// outflows from values fixed at its start (depths of outflowDepthMap, velocities, land), so it is
// split in two: the outflows of a row first, then each cell folds what it gives and receives in
// the order a row-by-row sweep over the map would apply them, which keeps the result identical
// to that sweep.

namespace {

// Scratch rows of the step (static: the step allocates nothing). The wavefront needs only a few
// consecutive rows of each at a time, so they live in rings of four rows, which stay in the
// cache; the rows that the end of the sweep comes back to (its wrap-around over rows 254 .. 1)
// have rows of their own.
using Rows = float[7][HMAP_SIZE];
alignas(16) Rows prevVX, prevVZ, prevFoam;  // velocities and foam before the step
alignas(16) Rows velX, velZ, foamNew;       // after smoothing and faces
alignas(16) Rows giveAmt;                   // depth a cell gives away (0 when nothing moves)
alignas(16) Rows toE, toW, toN, toS;        // received by (x+1, z), (x-1, z), (x, z-1), (x, z+1)

// Ring slot of row z for the values before the step, after the faces, and for the outflows.
inline int prevSlot(int z) {
  z &= HMAP_MASK;
  return z == 254 ? 4 : z == 255 ? 5 : z & 3;
}
inline int faceSlot(int z) {
  z &= HMAP_MASK;
  return z == 255 ? 4 : z == 0 ? 5 : z & 3;
}
inline int outSlot(int z) {
  z &= HMAP_MASK;
  return z == 255 ? 4 : z == 0 ? 5 : z == 1 ? 6 : z & 3;
}

inline int rowStart(int z) { return (z & HMAP_MASK) * HMAP_SIZE; }

// Four consecutive row values shifted by one cell, wrapping within the row.
inline __m128 loadLeft(const float* row, int x) {
  return x ? _mm_loadu_ps(row + x - 1) : _mm_setr_ps(row[255], row[0], row[1], row[2]);
}
inline __m128 loadRight(const float* row, int x) {
  return x != HMAP_SIZE - 4 ? _mm_loadu_ps(row + x + 1)
                            : _mm_setr_ps(row[253], row[254], row[255], row[0]);
}

inline __m128 vmax0(__m128 v) { return _mm_max_ps(_mm_setzero_ps(), v); }

struct StepConstants {
  float bt, keep, damp, fade, push, flow;
  explicit StepConstants(float dt) {
    const float third = 0.33333334f;
    float b = std::min(dt, 1.0f);
    bt = b * third;
    keep = 1.0f - 2.0f * b * third;
    damp = (float)std::max(0.0, 1.0 - 0.1 * (double)dt);
    fade = std::max(0.0f, 1.0f - 5.0f * dt);
    push = 10.0f * dt;
    flow = 4.0f * dt;
  }
};

// Row z: prevWaterMap := waterMap, and the row's depths (outflowDepthMap), velocities and foam
// as separate rows.
void splitRow(int z) {
  const int row = rowStart(z), slot = prevSlot(z);
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    const int i = row + x;
    __m128 c0 = _mm_load_ps(&waterMap[i].depth), c1 = _mm_load_ps(&waterMap[i + 1].depth);
    __m128 c2 = _mm_load_ps(&waterMap[i + 2].depth), c3 = _mm_load_ps(&waterMap[i + 3].depth);
    _mm_store_ps(&prevWaterMap[i].depth, c0);
    _mm_store_ps(&prevWaterMap[i + 1].depth, c1);
    _mm_store_ps(&prevWaterMap[i + 2].depth, c2);
    _mm_store_ps(&prevWaterMap[i + 3].depth, c3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_store_ps(outflowDepthMap + i, c0);
    _mm_store_ps(prevVX[slot] + x, c1);
    _mm_store_ps(prevVZ[slot] + x, c2);
    _mm_store_ps(prevFoam[slot] + x, c3);
  }
}

// Row z: velocities smoothed along their own axis, then the faces and the foam. A face is
// blocked (velocity 0, foam + 0.1) when no water can pass in the direction of its flow; then it
// is accelerated by the surface difference. Needs rows z-1 .. z+1 split.
void facesRow(int z, const StepConstants& c) {
  const __m128 zero = _mm_setzero_ps(), tenth = _mm_set1_ps(0.1f), one = _mm_set1_ps(1.0f);
  const __m128 bt = _mm_set1_ps(c.bt), keep = _mm_set1_ps(c.keep);
  const __m128 damp = _mm_set1_ps(c.damp), fade = _mm_set1_ps(c.fade);
  const __m128 push = _mm_set1_ps(c.push), foamGain = _mm_set1_ps(3.2f);
  const int row = rowStart(z), rowS = rowStart(z + 1);
  const float* pvxRow = prevVX[prevSlot(z)];
  const float* pvzRow = prevVZ[prevSlot(z)];
  const float* pvzN = prevVZ[prevSlot(z - 1)];
  const float* pvzS = prevVZ[prevSlot(z + 1)];
  const float* pfoam = prevFoam[prevSlot(z)];
  float* outVX = velX[faceSlot(z)];
  float* outVZ = velZ[faceSlot(z)];
  float* outFoam = foamNew[faceSlot(z)];
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    const int i = row + x;
    const __m128 pvx = _mm_load_ps(pvxRow + x), pvz = _mm_load_ps(pvzRow + x);
    __m128 vx = _mm_add_ps(_mm_mul_ps(_mm_add_ps(loadLeft(pvxRow, x), loadRight(pvxRow, x)), bt),
                           _mm_mul_ps(pvx, keep));
    __m128 vz = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_load_ps(pvzN + x), _mm_load_ps(pvzS + x)), bt),
                           _mm_mul_ps(pvz, keep));
    __m128 foam = _mm_load_ps(pfoam + x);
    const __m128 d = _mm_load_ps(outflowDepthMap + i);
    const __m128 land = _mm_load_ps(heightMap + i);
    const __m128 sfc = _mm_add_ps(d, land);

    // one face: neighbour depth dn and land ln, velocity v; returns the acceleration
    auto face = [&](__m128& v, __m128 dn, __m128 ln) {
      __m128 sn = _mm_add_ps(dn, ln);
      __m128 out = vmax0(_mm_min_ps(d, _mm_sub_ps(sfc, ln)));
      __m128 in = vmax0(_mm_min_ps(dn, _mm_sub_ps(sn, land)));
      __m128 fwd = _mm_cmpge_ps(v, zero);
      __m128 blocked = _mm_or_ps(_mm_and_ps(fwd, _mm_cmple_ps(out, zero)),
                                 _mm_andnot_ps(fwd, _mm_cmple_ps(in, zero)));
      v = _mm_andnot_ps(blocked, v);
      foam = _mm_add_ps(foam, _mm_and_ps(blocked, tenth));
      __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(sfc, ln), dn), push);
      v = _mm_add_ps(_mm_mul_ps(v, damp), a);
      return a;
    };
    __m128 ax = face(vx, loadRight(outflowDepthMap + row, x), loadRight(heightMap + row, x));
    __m128 az = face(vz, _mm_load_ps(outflowDepthMap + rowS + x), _mm_load_ps(heightMap + rowS + x));
    __m128 energy = _mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(az, az));
    foam = _mm_min_ps(one, _mm_add_ps(_mm_mul_ps(foamGain, energy), _mm_mul_ps(fade, foam)));
    _mm_store_ps(outVX + x, vx);
    _mm_store_ps(outVZ + x, vz);
    _mm_store_ps(outFoam + x, foam);
  }
}

// Row z: the outflows of every cell: candidates along the face velocities that point away from
// it, kept where the receiving land is not above the cell's surface; a cell gives at most its
// depth. Needs the faces of rows z-1 and z.
void outflowsRow(int z, float flow) {
  const __m128 zero = _mm_setzero_ps(), minMove = _mm_set1_ps(0.001f);
  const __m128 vflow = _mm_set1_ps(flow), sign = _mm_set1_ps(-0.0f);
  const int row = rowStart(z), rowN = rowStart(z - 1), rowS = rowStart(z + 1);
  const float* vxRow = velX[faceSlot(z)];
  const float* vzRow = velZ[faceSlot(z)];
  const float* vzN = velZ[faceSlot(z - 1)];
  const int o = outSlot(z);
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    const int i = row + x;
    const __m128 d0 = _mm_load_ps(outflowDepthMap + i);
    const __m128 s0 = _mm_add_ps(_mm_load_ps(heightMap + i), d0);
    auto keep = [&](__m128 cand, __m128 landN) {
      __m128 ok = _mm_and_ps(_mm_cmpge_ps(cand, zero), _mm_cmple_ps(landN, s0));
      return _mm_and_ps(ok, cand);
    };
    const __m128 cE = keep(_mm_load_ps(vxRow + x), loadRight(heightMap + row, x));
    const __m128 cW = keep(_mm_xor_ps(loadLeft(vxRow, x), sign), loadLeft(heightMap + row, x));
    const __m128 cN = keep(_mm_xor_ps(_mm_load_ps(vzN + x), sign), _mm_load_ps(heightMap + rowN + x));
    const __m128 cS = keep(_mm_load_ps(vzRow + x), _mm_load_ps(heightMap + rowS + x));
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(cS, cE), cW), cN);
    __m128 amount = _mm_mul_ps(sum, vflow);
    // d0 <= 0 is skipped, and nothing moves while amount <= 0.001
    const __m128 moves = _mm_and_ps(_mm_cmpgt_ps(d0, zero), _mm_cmpnle_ps(amount, minMove));
    amount = _mm_min_ps(amount, d0);
    const __m128 f = _mm_div_ps(amount, sum);
    _mm_store_ps(giveAmt[o] + x, _mm_and_ps(moves, amount));
    _mm_store_ps(toE[o] + x, _mm_and_ps(moves, _mm_mul_ps(f, cE)));
    _mm_store_ps(toW[o] + x, _mm_and_ps(moves, _mm_mul_ps(f, cW)));
    _mm_store_ps(toN[o] + x, _mm_and_ps(moves, _mm_mul_ps(f, cN)));
    _mm_store_ps(toS[o] + x, _mm_and_ps(moves, _mm_mul_ps(f, cS)));
  }
}

// A seam cell: its five depth changes sorted by the sweep position of the cell that causes them.
float foldSeamCell(int x, int z) {
  const int i = cellIndex(x, z);
  struct Change {
    int at;
    float delta;
  } ch[5] = {
      {cellIndex(x, z - 1), toS[outSlot(z - 1)][x]},
      {cellIndex(x - 1, z), toE[outSlot(z)][(x - 1) & HMAP_MASK]},
      {i, -giveAmt[outSlot(z)][x]},
      {cellIndex(x + 1, z), toW[outSlot(z)][(x + 1) & HMAP_MASK]},
      {cellIndex(x, z + 1), toN[outSlot(z + 1)][x]},
  };
  std::sort(ch, ch + 5, [](const Change& a, const Change& b) { return a.at < b.at; });
  float d = outflowDepthMap[i];
  for (const Change& c : ch) d += c.delta;
  return d;
}

// Row z: new depths, then the row's water cells written back. Inside the map a cell's changes
// arrive from (x, z-1), (x-1, z), itself, (x+1, z), (x, z+1) in that order; row 0 gets the one
// from row 255 last, row 255 the one from row 0 first; columns 0 and 255 are folded by sweep
// position. Needs the outflows of rows z-1 .. z+1.
void applyRow(int z) {
  const int row = rowStart(z), o = outSlot(z), f = faceSlot(z);
  const float* fromNRow = toS[outSlot(z - 1)];
  const float* fromSRow = toN[outSlot(z + 1)];
  alignas(16) float depth[HMAP_SIZE];
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    const int i = row + x;
    const __m128 fromN = _mm_load_ps(fromNRow + x), fromS = _mm_load_ps(fromSRow + x);
    __m128 d = _mm_load_ps(outflowDepthMap + i);
    if (z == HMAP_SIZE - 1) d = _mm_add_ps(d, fromS);
    if (z != 0) d = _mm_add_ps(d, fromN);
    d = _mm_add_ps(d, loadLeft(toE[o], x));
    d = _mm_sub_ps(d, _mm_load_ps(giveAmt[o] + x));
    d = _mm_add_ps(d, loadRight(toW[o], x));
    if (z != HMAP_SIZE - 1) d = _mm_add_ps(d, fromS);
    if (z == 0) d = _mm_add_ps(d, fromN);
    _mm_store_ps(depth + x, d);
  }
  depth[0] = foldSeamCell(0, z);
  depth[HMAP_SIZE - 1] = foldSeamCell(HMAP_SIZE - 1, z);
  for (int x = 0; x < HMAP_SIZE; x += 4) {
    const int i = row + x;
    __m128 c0 = _mm_load_ps(depth + x), c1 = _mm_load_ps(velX[f] + x);
    __m128 c2 = _mm_load_ps(velZ[f] + x), c3 = _mm_load_ps(foamNew[f] + x);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_store_ps(&waterMap[i].depth, c0);
    _mm_store_ps(&waterMap[i + 1].depth, c1);
    _mm_store_ps(&waterMap[i + 2].depth, c2);
    _mm_store_ps(&waterMap[i + 3].depth, c3);
  }
}

}  // namespace

void simulateWater(float dt) {
  const StepConstants c(dt);
  const int last = HMAP_SIZE - 1;
  // Row 255's faces come first: row 0's outflows need them.
  splitRow(last - 1);
  splitRow(last);
  splitRow(0);
  splitRow(1);
  facesRow(last, c);
  for (int z = 0; z < last; z++) {
    if (z + 2 < last - 1) splitRow(z + 2);
    facesRow(z, c);
    outflowsRow(z, c.flow);
    if (z >= 2) applyRow(z - 1);
  }
  outflowsRow(last, c.flow);
  applyRow(last - 1);
  applyRow(last);
  applyRow(0);
}

void addWaterEverywhere(float amount) {
  for (WaterCell& w : waterMap) w.depth += amount;
}

// ---------------------------------------------------------------------------------------------
// Footprint query

namespace {

template <bool withWater>
inline float surfaceAt(int x, int z) {
  int i = cellIndex(x, z);
  if constexpr (withWater) return heightMap[i] + waterMap[i].depth;
  return heightMap[i];
}

inline float lerp1(float a, float b, float t) { return (b - a) * t + a; }

template <bool withWater>
float highestSurface(float x0, float x1, float z0, float z1) {
  alignas(16) int32_t c[4];
  floor4(Vec4(x0, x1, z0, z1)).storeu(c);
  const int cx0 = c[0], cx1 = c[1], cz0 = c[2], cz1 = c[3];
  const float fx0 = x0 - (float)cx0, fx1 = x1 - (float)cx1;
  const float fz0 = z0 - (float)cz0, fz1 = z1 - (float)cz1;
  auto h = surfaceAt<withWater>;
  auto bilinear = [&](int cx, float fx, int cz, float fz) {
    return lerp1(lerp1(h(cx, cz), h(cx + 1, cz), fx), lerp1(h(cx, cz + 1), h(cx + 1, cz + 1), fx),
                 fz);
  };
  float best = bilinear(cx0, fx0, cz0, fz0);
  best = std::max(best, bilinear(cx1, fx1, cz0, fz0));
  best = std::max(best, bilinear(cx0, fx0, cz1, fz1));
  best = std::max(best, bilinear(cx1, fx1, cz1, fz1));
  // Beyond one map width the columns and rows repeat: visiting 256 of them covers all.
  const int64_t nx = std::min<int64_t>((int64_t)cx1 - cx0, HMAP_SIZE);
  const int64_t nz = std::min<int64_t>((int64_t)cz1 - cz0, HMAP_SIZE);
  for (int64_t a = 1; a <= nx; a++) {  // grid columns inside the square, on its two z edges
    int j = (int)(cx0 + a);
    best = std::max(best, lerp1(h(j, cz0), h(j, cz0 + 1), fz0));
    best = std::max(best, lerp1(h(j, cz1), h(j, cz1 + 1), fz1));
  }
  for (int64_t b = 1; b <= nz; b++) {  // grid rows inside the square, on its two x edges
    int j = (int)(cz0 + b);
    best = std::max(best, lerp1(h(cx0, j), h(cx0 + 1, j), fx0));
    best = std::max(best, lerp1(h(cx1, j), h(cx1 + 1, j), fx1));
  }
  for (int64_t b = 1; b <= nz; b++)
    for (int64_t a = 1; a <= nx; a++) best = std::max(best, h((int)(cx0 + a), (int)(cz0 + b)));
  return best;
}

}  // namespace

Vec4 landPenetration(bool withWater, Vec4 pos, float r) {
  const float px = pos.x(), pz = pos.z();
  const float x0 = px - r, x1 = px + r, z0 = pz - r, z1 = pz + r;
  float top = withWater ? highestSurface<true>(x0, x1, z0, z1)
                        : highestSurface<false>(x0, x1, z0, z1);
  return Vec4::splat(top - pos.y());
}
