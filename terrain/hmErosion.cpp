// Droplet erosion and the processor form of the grid flow erosion.
#include "terrain/hmErosion.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "cont/TempData.h"
#include "foundation/gameRnd.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "terrain/terrainHooks.h"

// ---------------------------------------------------------------------------------------------
// Droplets

void ErosionParams::tintTile(SurfaceTile& tile, Vec4 carried, float amount) const {
  if (tile.overlayKind() != OVERLAY_KIND_KEEP) tile.clearOverlay();
  Vec4 c = colorToVec4(tile.color);
  float k = 1.0f - expF(-amount * colorRate);
  tile.color = vec4ToColor(c + (carried - c) * k);
}

Vec4 ErosionParams::erodedColor(const SurfaceTile& tile) const {
  float w = tint.w();
  return colorToVec4(tile.color) * (1.0f - w) + tint * w;
}

Vec4 ErosionParams::mixColor(Vec4 carried, SurfaceTile& tile, float sediment, float amount) const {
  tile.clearOverlay();
  float total = sediment + amount;
  return carried * (sediment / total) + erodedColor(tile) * (amount / total);
}

ErosionParams worldErosionParams() {
  ErosionParams p;
  p.capacityFactor = 0.1f;
  p.evaporation = 0.001f;
  p.erosionRate = 0.9f;
  p.depositionRate = 0.9f;
  p.inertia = 0.1f;
  p.minSlope = 0.05f;
  p.gravity = 20.0f;
  p.colorRate = 2.0f;
  p.tint = Vec4(1.0f, 0.8f, 0.4f, 0.2f);
  return p;
}

namespace {

constexpr float kTiny = 1.1920929e-7f;
constexpr float kTwoPi = 6.2831855f;
constexpr unsigned kMaxDropletSteps = 1024;
constexpr unsigned kProgressEvery = 16384;

// A tile colour as four floats in memory order (blue, green, red, alpha): the same bytes times
// the same 1/255 as colorToVec4, with the lanes in another order. The droplet keeps its colours
// in this order throughout, so no lane has to be moved.
inline __m128 unpackBgra(uint32_t argb) {
  const __m128i z = _mm_setzero_si128();
  const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)argb), z), z);
  return _mm_mul_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(1.0f / 255.0f));
}

// The corner heights of cell (cx, cz) as (h00, h10, h01, h11).
inline __m128 readCorners(int cx, int cz) {
  const int row0 = (cz & HMAP_MASK) * HMAP_SIZE, row1 = ((cz + 1) & HMAP_MASK) * HMAP_SIZE;
  const int c0 = cx & HMAP_MASK, c1 = (cx + 1) & HMAP_MASK;
  return _mm_setr_ps(heightMap[row0 + c0], heightMap[row0 + c1], heightMap[row1 + c0], heightMap[row1 + c1]);
}

// Lanes (i, j) of v in lanes 0 and 1 (and again in 2 and 3).
#define LANES(v, i, j) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(j, i, j, i))

// Sediment tint and the eroded-colour mix use ErosionParams' arithmetic with its per-call
// constants taken once (tint times its weight, 1 - weight): the products are the same every
// time, so the results are too.
struct DropletConsts {
  __m128 tintW;      // tint * w, blue green red alpha
  __m128 keepW;      // 1 - w
  __m128 negColorRate;
};

// a at (x, z) in cell (cx, cz), shared over the four corners; every corner's tile is tinted
// towards the carried colour by 1 - e^(-share colorRate). The four corners are different cells,
// so their shares and tints are computed together.
[[gnu::always_inline]] inline void depositAt(const DropletConsts& k, int cx, int cz, __m128 frac, float a, __m128 carried) {
  const __m128 one = _mm_set1_ps(1.0f);
  // frac is (fx, fz): (1 - fx, fx, 1 - fz, fz), then (1 - fx, fx, 1 - fx, fx) and (1 - fz, 1 - fz, fz, fz)
  const __m128 both = _mm_unpacklo_ps(_mm_sub_ps(one, frac), frac);
  const __m128 left = _mm_shuffle_ps(both, both, _MM_SHUFFLE(1, 0, 1, 0));
  const __m128 right = _mm_shuffle_ps(both, both, _MM_SHUFFLE(3, 3, 2, 2));
  const __m128 share = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(a), left), right);
  const __m128 tint = _mm_sub_ps(one, exp4f(_mm_mul_ps(_mm_xor_ps(share, _mm_set1_ps(-0.0f)), k.negColorRate)));
  const int row0 = (cz & HMAP_MASK) * HMAP_SIZE, row1 = ((cz + 1) & HMAP_MASK) * HMAP_SIZE;
  const int c0 = cx & HMAP_MASK, c1 = (cx + 1) & HMAP_MASK;
  const int cells[4] = {row0 + c0, row0 + c1, row1 + c0, row1 + c1};
  // Lanes move through registers: a store of four lanes read back in parts (or the reverse)
  // would stall the load until the store leaves the core.
  const __m128 sh[4] = {share, _mm_shuffle_ps(share, share, 1), _mm_movehl_ps(share, share),
                        _mm_shuffle_ps(share, share, 3)};
  __m128i col[4];
  for (int q = 0; q < 4; q++) {
    const int c = cells[q];
    heightMap[c] += _mm_cvtss_f32(sh[q]);
    SurfaceTile& tile = tileMap[c];
    if (tile.overlayKind() != OVERLAY_KIND_KEEP) tile.clearOverlay();
    col[q] = _mm_cvtsi32_si128((int)tile.color);
  }
  const __m128i words = _mm_unpacklo_epi64(_mm_unpacklo_epi32(col[0], col[1]), _mm_unpacklo_epi32(col[2], col[3]));
  // The four colours channel by channel (a lane per corner): the same unpacking, mix and
  // packing as colorToVec4 and vec4ToColor on each tile.
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128 toUnit = _mm_set1_ps(1.0f / 255.0f);
  auto channel = [&](int shift) {
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, shift), byte)), toUnit);
  };
  auto mixed = [&](int shift, int lane) {
    const __m128 c = channel(shift);
    const __m128 target = _mm_shuffle_ps(carried, carried, lane * 0x55);
    const __m128 v = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(target, c), tint));
    const __m128 sat = _mm_max_ps(_mm_min_ps(v, one), _mm_setzero_ps());
    return _mm_cvtps_epi32(_mm_mul_ps(sat, _mm_set1_ps(255.0f)));
  };
  const __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(mixed(16, 2), 16), _mm_slli_epi32(mixed(8, 1), 8)),
                                      _mm_or_si128(mixed(0, 0), _mm_slli_epi32(mixed(24, 3), 24)));
  tileMap[cells[0]].color = (uint32_t)_mm_cvtsi128_si32(packed);
  tileMap[cells[1]].color = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 1));
  tileMap[cells[2]].color = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 2));
  tileMap[cells[3]].color = (uint32_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 3));
}

// The same for the rarer fills: out of line, so that the common path keeps its registers.
[[gnu::noinline]] void depositFill(const DropletConsts& k, int cx, int cz, __m128 frac, float a, __m128 carried) {
  depositAt(k, cx, cz, frac, a, carried);
}

// amount taken from the 4 x 4 cells around (x, z), weighted by distance; sediment is the
// droplet's load before this step. All sixteen weights and mix factors are computed first;
// the carried colour then mixes the cells inside the weight circle in row order, since that
// mix is the step's longest chain of dependent operations.
[[gnu::always_inline]] inline __m128 erodeAround(const DropletConsts& k, int64_t cx, int64_t cz, float x, float z, float amount,
                          float sediment, __m128 carried) {
  // (float)cx is exact (the cell comes from a float), so adding -1 .. 2 to it rounds the
  // same as converting the neighbour's number
  const __m128 steps = _mm_setr_ps(-1.0f, 0.0f, 1.0f, 2.0f);
  const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps((float)cx), steps), _mm_set1_ps(x));
  const __m128 dz = _mm_sub_ps(_mm_add_ps(_mm_set1_ps((float)cz), steps), _mm_set1_ps(z));
  const __m128 dx2 = _mm_mul_ps(dx, dx), dz2 = _mm_mul_ps(dz, dz);
  const __m128 sv = _mm_set1_ps(sediment);
  const __m128 scale = _mm_set1_ps(0.15915494f), av = _mm_set1_ps(amount);
  const __m128i near = _mm_setr_epi32(-1, 0, 1, 2), mask = _mm_set1_epi32(HMAP_MASK);
  const __m128i cols32 = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32((int)cx), near), mask);
  const __m128i rows32 = _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(_mm_set1_epi32((int)cz), near), mask), 8);
  static_assert(HMAP_SIZE == 256);
  alignas(16) float rr[16], keep[16], take[16];
  alignas(16) int index[16];
  uint64_t active = 0;  // 64 bits: no widening of the cell number
  auto row = [&]<int r>() {
    const __m128 w = _mm_sub_ps(_mm_set1_ps(1.0f),
                                _mm_mul_ps(_mm_add_ps(dx2, _mm_shuffle_ps(dz2, dz2, r * 0x55)), _mm_set1_ps(0.25f)));
    active |= (uint64_t)_mm_movemask_ps(_mm_cmpnle_ps(w, _mm_setzero_ps())) << (4 * r);  // w <= 0 skipped
    const __m128 R = _mm_mul_ps(_mm_mul_ps(w, scale), av);
    const __m128 total = _mm_add_ps(sv, R);
    _mm_store_ps(rr + 4 * r, R);
    _mm_store_ps(keep + 4 * r, _mm_div_ps(sv, total));  // s / (s + R)
    _mm_store_ps(take + 4 * r, _mm_div_ps(R, total));   // R / (s + R)
    _mm_store_si128((__m128i*)(index + 4 * r), _mm_add_epi32(cols32, _mm_shuffle_epi32(rows32, r * 0x55)));
  };
  row.template operator()<0>();
  row.template operator()<1>();
  row.template operator()<2>();
  row.template operator()<3>();
  while (active) {
    const size_t b = (size_t)std::countr_zero(active);
    active &= active - 1;
    const size_t i = (size_t)index[b];
    heightMap[i] -= rr[b];
    SurfaceTile& tile = tileMap[i];
    tile.clearOverlay();
    const __m128 eroded = _mm_add_ps(_mm_mul_ps(unpackBgra(tile.color), k.keepW), k.tintW);
    carried = _mm_add_ps(_mm_mul_ps(carried, _mm_set1_ps(keep[b])), _mm_mul_ps(eroded, _mm_set1_ps(take[b])));
  }
  return carried;
}

// The droplet loop, compiled twice (below): for the SSE2 baseline and with the AVX2 encoding.
[[gnu::always_inline]] inline void runDroplets(unsigned count, const ErosionParams& params, DropletStats* stats) {
  const int64_t start = getTicks();
  uint64_t pathSum = 0, longPaths = 0, randomDirs = 0;
  const __m128 tintW = (params.tint * params.tint.w()).m;
  const DropletConsts k = {_mm_shuffle_ps(tintW, tintW, _MM_SHUFFLE(3, 0, 1, 2)), _mm_set1_ps(1.0f - params.tint.w()),
                           _mm_set1_ps(params.colorRate)};
  const float inertia = params.inertia, minSlope = params.minSlope;
  const float capacityFactor = params.capacityFactor, depositionRate = params.depositionRate;
  const float erosionRate = params.erosionRate, gravity2 = 2.0f * params.gravity;
  const float waterKeep = 1.0f - params.evaporation;

  for (unsigned i = 0; i < count; i++) {
    if (i != 0 && i % kProgressEvery == 0)
      showLoadingStatus("Calculating erosion", ((float)i + 0.5f) / (float)count);

    const uint32_t sx = gameRnd.next() & 255;
    const uint32_t sz = gameRnd.next() & 255;
    // The droplet: position (x, z) (never wrapped), its cell and fractions (fx, fz), the corner
    // heights as read when it entered the cell, height, direction (x, z), speed, water, load and
    // colour. Pairs share a register, lane 0 and 1, and go through each operation together.
    __m128 pos = _mm_setr_ps((float)sx, (float)sz, 0.0f, 0.0f), frac = _mm_setzero_ps();
    int cx = (int)sx, cz = (int)sz;
    __m128 corners = readCorners(cx, cz);
    float H = _mm_cvtss_f32(corners);
    __m128 dir = _mm_setzero_ps();
    float speed = 0.0f, water = 1.0f, sediment = 0.0f;
    __m128 carried = _mm_setzero_ps();
    const __m128 inertiaV = _mm_set1_ps(inertia), one = _mm_set1_ps(1.0f);
    unsigned j = 0;

    for (;;) {
      // downhill from the cached corners, with inertia: (h00 + h01) - (h10 + h11) and
      // (h00 + h10) - (h01 + h11)
      const __m128 g = _mm_sub_ps(_mm_add_ps(LANES(corners, 0, 0), LANES(corners, 2, 1)),
                                  _mm_add_ps(LANES(corners, 1, 2), LANES(corners, 3, 3)));
      dir = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(dir, g), inertiaV));
      const __m128 d2 = _mm_mul_ps(dir, dir);
      const __m128 len = _mm_sqrt_ss(_mm_add_ss(d2, _mm_shuffle_ps(d2, d2, 1)));
      if (_mm_cvtss_f32(len) <= kTiny) {
        const float angle = kTwoPi * gameRnd.nextFloat();
        float s, c;
        sinCosF(angle, &s, &c);
        dir = _mm_setr_ps(c, s, 0.0f, 0.0f);
        randomDirs++;
      } else {
        dir = _mm_div_ps(dir, _mm_shuffle_ps(len, len, 0));
      }

      const __m128 npos = _mm_add_ps(pos, dir);
      // floorInt of both coordinates
      const __m128i ncell = _mm_cvtps_epi32(_mm_sub_ps(npos, _mm_set1_ps(std::bit_cast<float>(0x3EFFFFFCu))));
      const int ncx = _mm_cvtsi128_si32(ncell), ncz = _mm_cvtsi128_si32(_mm_shuffle_epi32(ncell, 1));
      const __m128 nfrac = _mm_sub_ps(npos, _mm_cvtepi32_ps(ncell));
      const __m128 ncorners = readCorners(ncx, ncz);
      // (n00 (1 - fx) + n10 fx, n01 (1 - fx) + n11 fx), then the first times 1 - fz plus the
      // second times fz
      const __m128 nfx = LANES(nfrac, 0, 0), nfz = LANES(nfrac, 1, 1);
      const __m128 rows = _mm_add_ps(_mm_mul_ps(LANES(ncorners, 0, 2), _mm_sub_ps(one, nfx)),
                                     _mm_mul_ps(LANES(ncorners, 1, 3), nfx));
      const __m128 wz = _mm_unpacklo_ps(_mm_sub_ps(one, nfz), nfz);
      const __m128 parts = _mm_mul_ps(rows, wz);
      const float Hn = _mm_cvtss_f32(_mm_add_ss(parts, _mm_shuffle_ps(parts, parts, 1)));

      if (Hn >= H) {  // level or uphill: fill up to the next height, or end here
        const float rise = Hn - H + 0.001f;
        const bool ends = rise >= sediment;
        depositFill(k, cx, cz, frac, ends ? sediment : rise, carried);
        if (ends) break;
        sediment -= rise;
        H += rise;
        speed = 0.0f;
      }

      const float drop = H - Hn;
      const float capacity = std::max(minSlope, drop) * speed * water * capacityFactor;
      float energy;
      if (sediment - capacity >= 0.0f) {
        const float amount = (sediment - capacity) * depositionRate;
        depositAt(k, cx, cz, frac, amount, carried);
        sediment -= amount;
        energy = drop + amount;
      } else {
        const float amount = std::min((capacity - sediment) * erosionRate, 0.99f * drop);
        // 64-bit neighbours: a NaN position floors to INT_MIN
        carried = erodeAround(k, cx, cz, _mm_cvtss_f32(pos), _mm_cvtss_f32(_mm_shuffle_ps(pos, pos, 1)), amount,
                              sediment, carried);
        sediment += amount;
        energy = drop - amount;
      }
      speed = std::sqrt(gravity2 * energy + speed * speed);
      water = water * waterKeep;

      pos = npos;
      cx = ncx;
      cz = ncz;
      frac = nfrac;
      H = Hn;
      corners = ncorners;

      if (++j == kMaxDropletSteps) {
        logMessage("droplet #%d path is too long!", (int)i);
        longPaths++;
        break;
      }
    }
    pathSum += j;
  }

  // The summary never divides by zero: no droplets, or too fast for the clock.
  const int64_t ticks = getTicks() - start;
  const double seconds = ticksToSeconds(ticks);
  logMessage("computed %7d erosion droplets in %6u ms, %.0f droplets/s", (int)count,
             (unsigned)ticksToMs(ticks), seconds > 0.0 ? (double)count / seconds : 0.0);
  logMessage("  %.2f average path length, %" PRIu64 " long paths cut, %" PRIu64 " random directions picked",
             count ? (double)pathSum / (double)count : 0.0, longPaths, randomDirs);
  if (stats) *stats = {pathSum, longPaths, randomDirs};
}

void runDropletsSse2(unsigned count, const ErosionParams& params, DropletStats* stats) {
  runDroplets(count, params, stats);
}
// The same operations with three-operand instructions (fewer register copies and spills); no
// FMA, so every result is the same bit for bit.
[[gnu::target("avx2")]] void runDropletsAvx2(unsigned count, const ErosionParams& params, DropletStats* stats) {
  runDroplets(count, params, stats);
}

}  // namespace

void erodeDropletsWith(DropletCode code, unsigned count, const ErosionParams& params, DropletStats* stats) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (code == DropletCode::Avx2 || (code == DropletCode::Best && avx2))
    runDropletsAvx2(count, params, stats);
  else
    runDropletsSse2(count, params, stats);
}

void erodeDroplets(unsigned count, const ErosionParams& params, DropletStats* stats) {
  erodeDropletsWith(DropletCode::Best, count, params, stats);
}

// ---------------------------------------------------------------------------------------------
// Grid flow erosion

namespace {

struct FlowState {
  float speed, sediment, water;
};

struct FlowTotals {
  float v[2 * HMAP_CELLS];  // per cell: removed beyond earlier deposits, deposited
};
struct FlowStates {
  FlowState s[2][HMAP_CELLS];
  FlowStates() {
    for (auto& layer : s)
      for (FlowState& f : layer) f = {0.0f, 0.0f, 1.0f};
  }
};
struct FlowHeights {
  float h[2][HMAP_CELLS];
};

inline float bilinearHeight(const float* h, float x, float z) {
  const int cx = floorInt(x), cz = floorInt(z);
  const float fx = x - (float)cx, fz = z - (float)cz;
  const float a = h[cellIndex(cx, cz)] * (1.0f - fx) + h[cellIndex(cx + 1, cz)] * fx;
  const float b = h[cellIndex(cx, cz + 1)] * (1.0f - fx) + h[cellIndex(cx + 1, cz + 1)] * fx;
  return a * (1.0f - fz) + b * fz;
}

inline FlowState bilinearState(const FlowState* s, float x, float z) {
  const int cx = floorInt(x), cz = floorInt(z);
  const float fx = x - (float)cx, fz = z - (float)cz;
  const FlowState& s00 = s[cellIndex(cx, cz)];
  const FlowState& s10 = s[cellIndex(cx + 1, cz)];
  const FlowState& s01 = s[cellIndex(cx, cz + 1)];
  const FlowState& s11 = s[cellIndex(cx + 1, cz + 1)];
  auto mix = [&](float a00, float a10, float a01, float a11) {
    return (a00 * (1.0f - fx) + a10 * fx) * (1.0f - fz) + (a01 * (1.0f - fx) + a11 * fx) * fz;
  };
  return {mix(s00.speed, s10.speed, s01.speed, s11.speed),
          mix(s00.sediment, s10.sediment, s01.sediment, s11.sediment),
          mix(s00.water, s10.water, s01.water, s11.water)};
}

}  // namespace

void erodeFlowCpu(unsigned iterations, int layer_type) {
  ASSERT(layer_type>=LT_NONE && layer_type<=LT_SNOW);
  const int64_t start = getTicks();
  TempData<FlowTotals> totals;  // zero-filled
  TempData<FlowStates> states;  // every record (0, 0, 1)
  TempData<FlowHeights> heights;
  memcpy(heights.data->h[0], heightMap, sizeof(heightMap));

  unsigned last = 0;
  for (unsigned k = 0; k < iterations; k++) {
    showLoadingStatus("Calculating erosion", ((float)k + 0.5f) / (float)iterations);
    const unsigned src = k & 1, dst = src ^ 1;
    const float* h = heights.data->h[src];
    const FlowState* st = states.data->s[src];
    float* hOut = heights.data->h[dst];
    FlowState* stOut = states.data->s[dst];
    for (int z = 0; z < HMAP_SIZE; z++) {
      for (int x = 0; x < HMAP_SIZE; x++) {
        const int i = cellIndex(x, z);
        const float C = h[i];
        const float hr = h[cellIndex(x + 1, z)], hl = h[cellIndex(x - 1, z)];
        const float hd = h[cellIndex(x, z + 1)], hu = h[cellIndex(x, z - 1)];
        const float sx = hr > hl ? hr - C : C - hl;
        const float sz = hd > hu ? hd - C : C - hu;
        float vx = 0.0f, vz = 0.0f;  // uphill
        const float len = std::sqrt(sx * sx + sz * sz);
        if (len > kTiny) {
          vx = sx / len;
          vz = sz / len;
        }

        FlowState f;
        const float hU = bilinearHeight(h, (float)x + vx, (float)z + vz);
        if (hU - C >= 0.0f) {
          const FlowState up = bilinearState(st, (float)x + vx, (float)z + vz);
          f.speed = std::sqrt(std::max(hU - C, 0.05f) * 40.0f + up.speed * up.speed);
          f.sediment = up.sediment;
          f.water = 0.999f * up.water;
        } else {
          f = st[i];
          f.speed = std::sqrt(f.speed * f.speed + 2.0f);
          f.water = f.water * 0.999f;
        }

        const float hD = bilinearHeight(h, (float)x - vx, (float)z - vz);
        const float drop = C - hD;
        float& removed = totals.data->v[2 * i];
        float& deposited = totals.data->v[2 * i + 1];
        float P;
        if (drop < 0.0f) {  // a pit: fill it from the sediment
          P = 0.001f - drop;
          if (P > f.sediment) {
            P = f.sediment;
            f.water = 0.0f;
          }
          f.speed = 0.0f;
          deposited += P;
        } else {
          const float excess = f.sediment - std::max(drop, 0.05f) * f.speed * f.water;
          if (excess >= 0.0f) {
            P = 0.05f * excess;
            deposited += P;
          } else {
            P = std::max(0.9f * excess, -drop);  // a removal
            if (deposited >= -P) {
              deposited += P;
            } else {
              removed += -P - deposited;
              deposited = 0.0f;
            }
          }
        }
        hOut[i] = C + P;
        stOut[i] = {f.speed, f.sediment - P, f.water};
      }
    }
    last = dst;
  }

  const int64_t ticks = getTicks() - start;
  const double seconds = ticksToSeconds(ticks);
  logMessage("computed %5d erosion flow iterations in %6u ms, %.3f iterations/s", (int)iterations,
             (unsigned)ticksToMs(ticks), seconds > 0.0 ? (double)iterations / seconds : 0.0);
  logMessage("  %" PRIu64 " random directions picked", (uint64_t)0);

  memcpy(heightMap, heights.data->h[last], sizeof(heightMap));
  if (layer_type != LT_NONE) applyFlowTotals(totals.data->v, layer_type);
}

void applyFlowTotals(const float* totals, int layerType) {
  for (int i = 0; i < HMAP_CELLS; i++) {
    const float removed = totals[2 * i], deposited = totals[2 * i + 1];
    if (removed > 0.0f) layerMap[i].removeLayers((uint32_t)(removed * 100.0f));
    if (deposited > 0.0f) layerMap[i].pushLayer(layerType, (uint32_t)(deposited * 100.0f));
  }
}
