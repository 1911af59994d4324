#pragma once
// Procedural noise over tables that every new world refills from gameRnd: 1-D and tiled 2-D
// gradient noise, their fractal sums and cellular feature points. Everything but initNoise is a
// pure function of the tables.
#include <cstdint>

#include "foundation/vecmath.h"

// A permutation of 0..255 followed by a copy of itself, so noisePerm[a + b] needs no wrap.
extern uint8_t noisePerm[512];
// Pair (2n, 2n + 1) is the feature-point offset of hash value n; each in [0, 1].
extern float noiseRandoms[512];
extern const Vec2 noiseGradients[8];

// Refills both tables: 4 x 256 permutation swaps, then 512 float draws (1,536 draws).
void initNoise();

// (p & 7) + 1, negated when p & 8 is set.
inline int noiseGrad1(int p) {
  int g = (p & 7) + 1;
  return (p & 8) ? -g : g;
}
inline int permHash(int x, int z) { return noisePerm[(x & 255) + noisePerm[z & 255]]; }
// Gradient of lattice point (x, z), both in 0..255, dotted with offset.
inline float noiseGrad2(int x, int z, Vec2 offset) {
  return dot2(noiseGradients[noisePerm[noisePerm[z] + x] & 7], offset);
}

// 1-D gradient noise of period 256; 0 at every integer.
float noise1(float x);
// Fractal sum: octaves doubling the frequency (x := 2x + 0.5), amplitude times gain each.
float fbm1(int octaves, float x, float gain);
// 2-D gradient noise repeating every tile units (tile a power of two, at most 256).
float noise2(int tile, float x, float z);
float fbm2(int tile, int octaves, float x, float z, float gain);

// The nine feature points around (x, z) on a grid repeating every 2^log2Tile cells: for each,
// the vector from (x, z) to it and its id (cz << 16 | cx). Either output may be null.
void worleyPoints(int log2Tile, float x, float z, Vec2* points, uint32_t* ids);
// The four nearest of those nine, ascending; ties keep the earlier candidate first. Each output
// (squared distances, ids, vectors; four each) may be null.
void worleyNoise(int log2Tile, float x, float z, float* dist, uint32_t* ids, Vec2* vectors);
