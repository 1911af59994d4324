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

// colorToVec4 through byte unpacking: the same bytes times the same 1/255.
inline Vec4 unpackColor(uint32_t argb) {
  const __m128i z = _mm_setzero_si128();
  __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)argb), z), z);  // b g r a
  b = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 0, 1, 2));                                       // r g b a
  return _mm_mul_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(1.0f / 255.0f));
}

// One droplet. The arithmetic is that of ErosionParams' operations, with the per-call constants
// (tint times its weight, 1 - weight, 2 gravity, 1 - evaporation) taken once: the products are
// the same every time, so the results are too.
struct Droplet {
  float x, z;                // position, never wrapped
  int cx, cz;                // its cell
  float fx, fz;              // fractions within the cell
  float h00, h10, h01, h11;  // corner heights as read when the cell was entered
  Vec4 carried;
};

struct DropletRun {
  const ErosionParams& p;
  const Vec4 tintW;   // tint * w
  const Vec4 keepW;   // 1 - w
  const float colorRate;

  explicit DropletRun(const ErosionParams& params)
      : p(params),
        tintW(params.tint * params.tint.w()),
        keepW(Vec4::splat(1.0f - params.tint.w())),
        colorRate(params.colorRate) {}

  // a at the droplet's position, shared over the four corners of its cell
  void deposit(Droplet& d, float a) const {
    const float w00 = a * (1.0f - d.fx) * (1.0f - d.fz), w10 = a * d.fx * (1.0f - d.fz);
    const float w01 = a * (1.0f - d.fx) * d.fz, w11 = a * d.fx * d.fz;
    depositAt(d, d.cx, d.cz, w00);
    depositAt(d, d.cx + 1, d.cz, w10);
    depositAt(d, d.cx, d.cz + 1, w01);
    depositAt(d, d.cx + 1, d.cz + 1, w11);
  }
  void depositAt(const Droplet& d, int i, int j, float share) const {
    const int c = cellIndex(i, j);
    heightMap[c] += share;
    SurfaceTile& tile = tileMap[c];
    if (tile.overlayKind() != OVERLAY_KIND_KEEP) tile.clearOverlay();
    const Vec4 col = unpackColor(tile.color);
    const float k = 1.0f - std::exp(-share * colorRate);
    tile.color = vec4ToColor(col + (d.carried - col) * k);
  }

  // amount taken from the 4 x 4 cells around the position, weighted by distance; sediment is
  // the droplet's load before this step. The weights of a row are computed together; the
  // carried colour then mixes the cells in order, and only the cells inside the weight circle,
  // since that mix is the step's longest chain of dependent operations.
  void erode(Droplet& d, float amount, float sediment) const {
    // 64-bit neighbours: a NaN position floors to INT_MIN
    const int64_t cx = d.cx, cz = d.cz;
    const __m128 cols = _mm_setr_ps((float)(cx - 1), (float)cx, (float)(cx + 1), (float)(cx + 2));
    const __m128 dx = _mm_sub_ps(cols, _mm_set1_ps(d.x));
    const __m128 dx2 = _mm_mul_ps(dx, dx);
    const __m128 sv = _mm_set1_ps(sediment);
    const int cells[4] = {(int)((cx - 1) & HMAP_MASK), (int)(cx & HMAP_MASK), (int)((cx + 1) & HMAP_MASK),
                          (int)((cx + 2) & HMAP_MASK)};
    Vec4 carried = d.carried;
    for (int64_t r = cz - 1; r <= cz + 2; r++) {
      const float dz = (float)r - d.z;
      const __m128 w = _mm_sub_ps(_mm_set1_ps(1.0f),
                                  _mm_mul_ps(_mm_add_ps(dx2, _mm_set1_ps(dz * dz)), _mm_set1_ps(0.25f)));
      unsigned active = (unsigned)_mm_movemask_ps(_mm_cmpnle_ps(w, _mm_setzero_ps()));  // w <= 0 skipped
      if (!active) continue;
      const __m128 R = _mm_mul_ps(_mm_mul_ps(w, _mm_set1_ps(0.15915494f)), _mm_set1_ps(amount));
      const __m128 total = _mm_add_ps(sv, R);
      alignas(16) float rr[4], keep[4], take[4];
      _mm_store_ps(rr, R);
      _mm_store_ps(keep, _mm_div_ps(sv, total));  // s / (s + R)
      _mm_store_ps(take, _mm_div_ps(R, total));   // R / (s + R)
      const int row = (int)(r & HMAP_MASK) * HMAP_SIZE;
      do {
        const int k = std::countr_zero(active);
        active &= active - 1;
        const int i = row + cells[k];
        heightMap[i] -= rr[k];
        SurfaceTile& tile = tileMap[i];
        tile.clearOverlay();
        const Vec4 eroded = unpackColor(tile.color) * keepW + tintW;
        carried = carried * keep[k] + eroded * take[k];
      } while (active);
    }
    d.carried = carried;
  }
};

inline void readCorners(int cx, int cz, float& h00, float& h10, float& h01, float& h11) {
  const int row0 = (cz & HMAP_MASK) * HMAP_SIZE, row1 = ((cz + 1) & HMAP_MASK) * HMAP_SIZE;
  const int c0 = cx & HMAP_MASK, c1 = (cx + 1) & HMAP_MASK;
  h00 = heightMap[row0 + c0];
  h10 = heightMap[row0 + c1];
  h01 = heightMap[row1 + c0];
  h11 = heightMap[row1 + c1];
}

}  // namespace

void erodeDroplets(unsigned count, const ErosionParams& params) {
  const int64_t start = getTicks();
  uint64_t pathSum = 0, longPaths = 0, randomDirs = 0;
  const DropletRun run(params);
  const float inertia = params.inertia, minSlope = params.minSlope;
  const float capacityFactor = params.capacityFactor, depositionRate = params.depositionRate;
  const float erosionRate = params.erosionRate, gravity2 = 2.0f * params.gravity;
  const float waterKeep = 1.0f - params.evaporation;

  for (unsigned i = 0; i < count; i++) {
    if (i != 0 && i % kProgressEvery == 0)
      showLoadingStatus("Calculating erosion", ((float)i + 0.5f) / (float)count);

    const uint32_t sx = gameRnd.next() & 255;
    const uint32_t sz = gameRnd.next() & 255;
    Droplet d{(float)sx, (float)sz, (int)sx, (int)sz, 0.0f, 0.0f, 0, 0, 0, 0, Vec4::zero()};
    readCorners(d.cx, d.cz, d.h00, d.h10, d.h01, d.h11);
    float H = d.h00;
    float dirX = 0.0f, dirZ = 0.0f;
    float speed = 0.0f, water = 1.0f, sediment = 0.0f;
    unsigned j = 0;

    for (;;) {
      // downhill from the cached corners, with inertia
      const float gx = (d.h00 + d.h01) - (d.h10 + d.h11);
      const float gz = (d.h00 + d.h10) - (d.h01 + d.h11);
      dirX = gx + (dirX - gx) * inertia;
      dirZ = gz + (dirZ - gz) * inertia;
      const float len = std::sqrt(dirX * dirX + dirZ * dirZ);
      if (len <= kTiny) {
        const float angle = kTwoPi * gameRnd.nextFloat();
        sinCosF(angle, &dirZ, &dirX);
        randomDirs++;
      } else {
        dirX /= len;
        dirZ /= len;
      }

      const float nx = d.x + dirX, nz = d.z + dirZ;
      const int ncx = floorInt(nx), ncz = floorInt(nz);
      const float nfx = nx - (float)ncx, nfz = nz - (float)ncz;
      float n00, n10, n01, n11;
      readCorners(ncx, ncz, n00, n10, n01, n11);
      const float Hn = (n00 * (1.0f - nfx) + n10 * nfx) * (1.0f - nfz) + (n01 * (1.0f - nfx) + n11 * nfx) * nfz;

      if (Hn >= H) {  // level or uphill: fill up to the next height, or end here
        const float rise = Hn - H + 0.001f;
        if (rise >= sediment) {
          run.deposit(d, sediment);
          break;
        }
        run.deposit(d, rise);
        sediment -= rise;
        H += rise;
        speed = 0.0f;
      }

      const float drop = H - Hn;
      const float capacity = std::max(minSlope, drop) * speed * water * capacityFactor;
      float energy;
      if (sediment - capacity >= 0.0f) {
        const float amount = (sediment - capacity) * depositionRate;
        run.deposit(d, amount);
        sediment -= amount;
        energy = drop + amount;
      } else {
        const float amount = std::min((capacity - sediment) * erosionRate, 0.99f * drop);
        run.erode(d, amount, sediment);
        sediment += amount;
        energy = drop - amount;
      }
      speed = std::sqrt(gravity2 * energy + speed * speed);
      water = water * waterKeep;

      d.x = nx;
      d.z = nz;
      d.cx = ncx;
      d.cz = ncz;
      d.fx = nfx;
      d.fz = nfz;
      H = Hn;
      d.h00 = n00;
      d.h10 = n10;
      d.h01 = n01;
      d.h11 = n11;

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
  if (layer_type != LT_NONE) {
    for (int i = 0; i < HMAP_CELLS; i++) {
      const float removed = totals.data->v[2 * i], deposited = totals.data->v[2 * i + 1];
      if (removed > 0.0f) layerMap[i].removeLayers((uint32_t)(removed * 100.0f));
      if (deposited > 0.0f) layerMap[i].pushLayer(layer_type, (uint32_t)(deposited * 100.0f));
    }
  }
}
