/*
 * Fills the permutation and random tables from gameRnd and evaluates gradient noise, octave sums
 * and cellular distances from them. Lattice points and cells are hashed through noisePerm to a
 * gradient or a feature-point offset, so initNoise has to run first: with zeroed tables every
 * point gets the same hash. fbm1 and fbm2 add up calls of noise1 and noise2. worleyPoints and
 * worleyNoise both go through WorleyGrid and visit the same nine candidates in the same order.
 */
#include "terrain/noise.h"

#include <cfloat>
#include <utility>

#include "foundation/gameRnd.h"
#include "terrain/hmWorld.h"

uint8_t noisePerm[512];
float noiseRandoms[512];
const Vec2 noiseGradients[8] = {{0, 1},   {0, -1}, {-1, -1}, {1, -1},
                                {1, 0},   {-1, 0}, {-1, 1},  {1, 1}};

void initNoise() {
  for (int i = 0; i < 256; i++) noisePerm[i] = (uint8_t)i;
  for (int pass = 0; pass < 4; pass++) {
    for (int i = 0; i < 256; i++) {
      uint32_t j = gameRnd.next() & 255;
      std::swap(noisePerm[i], noisePerm[j]);
    }
  }
  // The copy has to follow the last shuffle pass, or the two halves would disagree.
  for (int i = 0; i < 256; i++) noisePerm[256 + i] = noisePerm[i];
  for (int k = 0; k < 512; k++) noiseRandoms[k] = gameRnd.nextFloat();
}

namespace {
inline float pow4(float t) {
  float t2 = t * t;
  return t2 * t2;
}
}  // namespace

float noise1(float x) {
  int a = floorInt(x);
  // floorInt(3) is 2, so f is 1 and g is 0; both products vanish and the result is 0 there too.
  float f = x - (float)a;
  float gl = (float)noiseGrad1(noisePerm[a & 255]);
  float gr = (float)noiseGrad1(noisePerm[(a + 1) & 255]);
  float g = f - 1.0f;
  return (f * pow4(1.0f - f * f) * gl + g * pow4(1.0f - g * g) * gr) * 0.4f;
}

float fbm1(int octaves, float x, float gain) {
  float sum = noise1(x);
  float amplitude = gain;
  for (int o = 1; o < octaves; o++) {
    // The half-cell shift keeps the zeros of the octaves apart: x = 1 becomes 2.5, then 5.5. Plain
    // doubling would leave integers on integers, where noise1 is 0.
    x = 2.0f * x + 0.5f;
    sum += amplitude * noise1(x);
    amplitude *= gain;
  }
  return sum;
}

float noise2(int tile, float x, float z) {
  const int m = (tile - 1) & 255;
  const int ix = floorInt(x), iz = floorInt(z);
  const float fx = x - (float)ix, fz = z - (float)iz;
  const int x0 = ix & m, x1 = (ix + 1) & m, z0 = iz & m, z1 = (iz + 1) & m;
  float sum = 0.0f;
  auto corner = [&](int cx, int cz, float ox, float oz) {
    float t = 1.0f - ox * ox - oz * oz;
    // The test is needed because an even power hides the sign: at offset (0.9, 0.9) t is -0.62,
    // yet pow4 gives about +0.15.
    if (t > 0.0f) sum += pow4(t) * noiseGrad2(cx, cz, Vec2(ox, oz));
  };
  corner(x0, z0, fx, fz);
  corner(x1, z0, fx - 1.0f, fz);
  corner(x0, z1, fx, fz - 1.0f);
  corner(x1, z1, fx - 1.0f, fz - 1.0f);
  return sum * 2.75f;
}

float fbm2(int tile, int octaves, float x, float z, float gain) {
  float sum = noise2(tile, x, z);
  float amplitude = gain;
  for (int o = 1; o < octaves; o++) {
    // Doubling tile with the coordinates keeps the period in the caller's units; above 256, noise2
    // masks it back to 256, which still divides it.
    tile *= 2;
    x = 2.0f * x + 0.5f;
    z = 2.0f * z + 0.5f;
    sum += amplitude * noise2(tile, x, z);
    amplitude *= gain;
  }
  return sum;
}

namespace {
// Candidate k (dz outer, dx inner, each -1..1) of the nine around (x, z).
struct WorleyGrid {
  int mask, ix, iz;
  float x, z;
  WorleyGrid(int log2Tile, float x_, float z_)
      : mask((1 << log2Tile) - 1), ix(floorInt(x_)), iz(floorInt(z_)), x(x_), z(z_) {}
  void candidate(int dx, int dz, Vec2& v, uint32_t& id) const {
    int cx = (ix + dx) & mask, cz = (iz + dz) & mask;
    int h = noisePerm[noisePerm[cz & 255] + (cx & 255)];
    // The position uses the unwrapped cell and only the hash the wrapped one, so vectors stay
    // short across the tile seam.
    v = Vec2((float)(ix + dx) + noiseRandoms[2 * h] - x, (float)(iz + dz) + noiseRandoms[2 * h + 1] - z);
    id = (uint32_t)cz << 16 | (uint32_t)cx;
  }
};
}  // namespace

void worleyPoints(int log2Tile, float x, float z, Vec2* points, uint32_t* ids) {
  WorleyGrid g(log2Tile, x, z);
  int k = 0;
  for (int dz = -1; dz <= 1; dz++) {
    for (int dx = -1; dx <= 1; dx++, k++) {
      Vec2 v;
      uint32_t id;
      g.candidate(dx, dz, v, id);
      if (points) points[k] = v;
      if (ids) ids[k] = id;
    }
  }
}

void worleyNoise(int log2Tile, float x, float z, float* dist, uint32_t* ids, Vec2* vectors) {
  WorleyGrid g(log2Tile, x, z);
  float kd[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
  uint32_t kid[4] = {0, 0, 0, 0};
  Vec2 kv[4] = {Vec2(0, 0), Vec2(0, 0), Vec2(0, 0), Vec2(0, 0)};
  for (int dz = -1; dz <= 1; dz++) {
    for (int dx = -1; dx <= 1; dx++) {
      Vec2 v;
      uint32_t id;
      g.candidate(dx, dz, v, id);
      float d = lengthSq2(v);
      // insert before the first kept distance it is strictly smaller than
      int at = 0;
      while (at < 4 && !(d < kd[at])) at++;
      if (at == 4) continue;
      for (int j = 3; j > at; j--) {
        kd[j] = kd[j - 1];
        kid[j] = kid[j - 1];
        kv[j] = kv[j - 1];
      }
      kd[at] = d;
      kid[at] = id;
      kv[at] = v;
    }
  }
  for (int j = 0; j < 4; j++) {
    if (dist) dist[j] = kd[j];
    if (ids) ids[j] = kid[j];
    if (vectors) vectors[j] = kv[j];
  }
}
