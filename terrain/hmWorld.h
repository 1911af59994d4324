#pragma once
// The world: a 256 x 256 heightmap that wraps in x and z (a torus), kept in global per-cell
// arrays that every subsystem reads and writes directly (the renderer every frame, gameplay on
// impacts). Also the per-step world operations: the terrain morph, the shallow-water step and the
// footprint height query.
//
// Cell (x, z) has index z * 256 + x with both coordinates wrapped by & 255; world positions are in
// cell units (cell (x, z) sits at world x = x, z = z; height is world y).
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "foundation/vecmath.h"

constexpr int HMAP_CELLS = HMAP_SIZE * HMAP_SIZE;
constexpr int HMAP_MASK = HMAP_SIZE - 1;

// Layer types are 0..15; LT_NONE means heights only, LT_SNOW the snow depth of a stack.
constexpr int LT_NONE = -1;
constexpr int LT_SNOW = 16;

inline int cellIndex(int x, int z) { return (z & HMAP_MASK) * HMAP_SIZE + (x & HMAP_MASK); }

struct WaterCell {
  float depth;  // above the land; 0 = dry
  float vx;     // flow across the face towards (x+1, z); positive towards x+1
  float vz;     // flow across the face towards (x, z+1); positive towards z+1
  float foam;   // 0..1
};
static_assert(sizeof(WaterCell) == 16);

// Tile flag fields.
constexpr uint32_t TILE_TYPE_MASK = 0xF;          // 0 = building tile, anything else land
constexpr uint32_t TILE_KIND_SHIFT = 4;           // overlay kind, bits 4-7
constexpr uint32_t TILE_KIND_MASK = 0xF0;
constexpr uint32_t TILE_ORIENT_SHIFT = 8;         // building-piece orientation, bits 8-10
constexpr uint32_t TILE_ORIENT_MASK = 0x700;
constexpr uint32_t TILE_PIECE_SHIFT = 11;         // building-piece index, bits 11-31
constexpr uint32_t OVERLAY_KIND_KEEP = 1;         // survives erosion tinting
constexpr uint32_t OVERLAY_KIND_SCORCH = 2;

struct SurfaceTile {
  uint32_t color;    // ARGB
  uint32_t overlay;  // ARGB, a second layer (scorch marks)
  uint32_t flags;

  void set(uint32_t c, uint32_t o, uint32_t type, uint32_t kind) {
    color = c;
    overlay = o;
    flags = (flags & ~0xFFu) | (kind & 15) << TILE_KIND_SHIFT | (type & 15);
  }
  void setOverlay(uint32_t o, uint32_t kind) {
    overlay = o;
    flags = (flags & ~TILE_KIND_MASK) | (kind & 15) << TILE_KIND_SHIFT;
  }
  void clearOverlay() {
    overlay = 0;
    flags &= ~TILE_KIND_MASK;
  }
  bool isBuildingTile() const { return (flags & TILE_TYPE_MASK) == 0; }
  uint32_t tileType() const { return flags & TILE_TYPE_MASK; }
  uint32_t overlayKind() const { return (flags & TILE_KIND_MASK) >> TILE_KIND_SHIFT; }
  uint32_t pieceOrientation() const { return (flags & TILE_ORIENT_MASK) >> TILE_ORIENT_SHIFT; }
  uint32_t pieceIndex() const { return flags >> TILE_PIECE_SHIFT; }
};
static_assert(sizeof(SurfaceTile) == 12);

// Up to eight material layers, top first. Thicknesses and snow in hundredths of a height unit.
struct LayerStack {
  uint32_t types;          // eight 4-bit types, nibble 0 = top
  uint16_t thickness[8];   // 0 ends the stack
  uint16_t flags;
  uint16_t snow;

  int layerType(int i) const { return (types >> (4 * i)) & 15; }
  void addSnow(uint32_t amount);
  void pushLayer(int type, uint32_t amount);
  void removeLayers(uint32_t amount);
};
static_assert(sizeof(LayerStack) == 24);

// 257 entries (red, green, blue, blend weight) over [0, 1]; entry 256 is the value 1.
struct ColorRamp {
  Vec4 entries[257];
};

// The world arrays: zero at program start, 16-byte aligned, alive for the whole run.
alignas(16) extern float heightMap[HMAP_CELLS];
alignas(16) extern float targetHeightMap[HMAP_CELLS];  // edits go here; the morph follows
alignas(16) extern WaterCell waterMap[HMAP_CELLS];
alignas(16) extern WaterCell prevWaterMap[HMAP_CELLS];  // water at the start of the last step
alignas(16) extern LayerStack layerMap[HMAP_CELLS];
alignas(16) extern SurfaceTile tileMap[HMAP_CELLS];
alignas(16) extern float outflowDepthMap[HMAP_CELLS];  // scratch of the water step

// ---------------------------------------------------------------------------------------------
// Cell operations

inline float& landHeightCell(int x, int z) { return heightMap[cellIndex(x, z)]; }
inline LayerStack& layerCell(int x, int z) { return layerMap[cellIndex(x, z)]; }

// The terrain's floor and ceiling: nearest integer to v -/+ 0.49999988 in single precision, ties
// to even. They differ from the true ones only next to integers (odd integers from 3 up floor to
// the integer below), which keeps cell fractions in [0, 1].
inline int floorInt(float v) {
  const float bias = std::bit_cast<float>(0x3EFFFFFCu);  // 0.49999988
  return _mm_cvtss_si32(_mm_set_ss(v - bias));
}
inline int ceilInt(float v) {
  const float bias = std::bit_cast<float>(0x3EFFFFFCu);
  return _mm_cvtss_si32(_mm_set_ss(v + bias));
}

// A coordinate difference reduced onto the torus, into (-128, 128].
inline float wrapDelta(float d) {
  float t = d * 0.00390625f;
  float f = (t - std::trunc(t)) * 256.0f;
  if (f > 128.0f) f -= 256.0f;
  if (f <= -128.0f) f += 256.0f;
  return f;
}
inline Vec2 wrapDelta2(Vec2 d) { return Vec2(wrapDelta(d.x), wrapDelta(d.y)); }

// Entry i = A + (B - A) * (i / 256).
ColorRamp makeColorGradient(Vec4 a, Vec4 b);
// v in [0, 1] maps to entries 0..256, interpolated; outside (and NaN) clamps to the ends.
Vec4 sampleColorRamp(const ColorRamp& ramp, float v);

// Height to layer hundredths, truncated towards zero.
inline int toLayerUnits(float h) { return (int)(h * 100.0f); }
// A 24-bit colour with the given alpha byte in place of its top byte.
inline uint32_t withAlpha(uint32_t color, uint32_t alpha) {
  return (color & 0x00FFFFFFu) | (alpha & 0xFF) << 24;
}

// Moves the tile's overlay towards colour by amount; from amount 0.5 on it takes the kind.
void paintTileOverlay(SurfaceTile& tile, Vec4 color, float amount, uint32_t kind);

// ---------------------------------------------------------------------------------------------
// World operations

// Starts a new world: heights, target heights and layers zero, every tile grey land
// (0xFF808080, no overlay, flags 1), no water. prevWaterMap and outflowDepthMap are left alone.
void clearHeightmap();
// Minimum and maximum of heightMap.
void getHeightRange(float& minHt, float& maxHt);
// Program-start state of tileMap: every colour and overlay colour 0.
void initTileMap();

// One update step (dt seconds, 0.05 in the game): heightMap moves towards targetHeightMap,
// closing k = min(0.2 dt, 1) of the gap plus dt height units, never overshooting. Cells go in
// aligned groups of four; a group whose gaps are all below 0.001 is left alone.
void morphLandToTarget(float dt);
// The land as the morph would have moved it after t seconds (every cell, no grouping), into out
// (65,536 floats); heightMap is not changed.
void calcDisplayHeights(float* out, float t);
// One shallow-water step after the morph; prevWaterMap receives the water as it was before.
void simulateWater(float dt);
// Highest surface under the square of half side r around (pos.x, pos.z) minus pos.y, in all four
// lanes (positive: the footprint is below the surface). The surface is land plus water depth
// with withWater, else land only; it is the exact maximum of the bilinear surface.
Vec4 landPenetration(bool withWater, Vec4 pos, float r);
// Adds amount to every cell's water depth (velocities, foam and prevWaterMap unchanged).
void addWaterEverywhere(float amount);

// The morph rule on one cell: land + sign(d) min(|d| k + s, |d|) with d = target - land.
inline float morphCell(float land, float target, float k, float s) {
  float d = target - land;
  float a = std::fabs(d);
  float step = a * k + s;
  step = step < a ? step : a;  // minps semantics: a NaN step takes |d|
  // sign(d) as its sign bit, so a gap of -0 moves by -0 (the vector form ors the bit in)
  uint32_t sign = std::bit_cast<uint32_t>(d) & 0x80000000u;
  return land + std::bit_cast<float>(std::bit_cast<uint32_t>(step) | sign);
}
