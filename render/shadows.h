#pragma once
// Object shadows of quality "high": objects report shadow-caster spheres, each is binned into
// the tiles of a 16 x 9 screen grid that a conservative bound of its shadow touches, and one
// instanced pass of tile quads ("dr_shadow.sh", four variants by sphere count) multiplies the
// shadows into the current target, cleared to white first. The deferred scene pass reads that
// target as its shadow mask.
#include <cstdint>

#include "cont/DynArray.h"
#include "foundation/vecmath.h"

struct ShadowTile {
  int32_t firstChunk;   // -1: empty
  int32_t lastChunk;    // -1: empty
  int32_t extraChunks;  // chunks before the last one, all full
  int32_t countInLast;  // 0..8
};

struct ShadowChunk {
  Vec4 v[8];  // (x, y, z, r)
};
static_assert(sizeof(ShadowChunk) == 128, "a chunk is eight vectors");

constexpr int SHADOW_TILE_COLS = 16;
constexpr int SHADOW_TILE_ROWS = 9;
constexpr int SHADOW_TILES = SHADOW_TILE_COLS * SHADOW_TILE_ROWS;
constexpr int SHADOW_INSTANCE_VB_BYTES = 76032;

// Index row * 16 + column; column 0 at the left edge, row 0 at the bottom edge of the screen.
extern ShadowTile shadowTiles[SHADOW_TILES];
extern DynArray<ShadowChunk> shadowChunks;
extern DynArray<int> shadowChunkNext;  // next chunk of the same tile, -1 after the last
extern DynArray<Vec4> shadowCasters;   // every caster of the frame, in order of arrival

// Quality "high" only (does nothing in "low"); connects the gameplay's caster reports.
void initObjectShadows();
void releaseObjectShadows();  // accepts shadows that never started
void beginShadowFrame();
void resetShadowTiles();
// Appends (position, r) to the casters and bins it with the bound centred 3r away from the sun
// with radius 5r (uses viewProjMatrix, cullScale and curSunDir of the frame).
void addShadowCaster(Vec4 position, float r);
void binShadowSphere(Vec4 v, Vec4 centre, float radius);
// The tile rectangle a bound covers, or false when it adds nothing (outside the view, behind
// the camera, or not a number).
bool shadowTileRect(Vec4 centre, float radius, const Mat4& viewProj, Vec4 cullScale, int* col0,
                    int* row0, int* col1, int* row1);
// Into the current target, whose vertex constants of the deferred pass are set.
void renderShadowPass();
void flushShadowInstances(bool last);
void drawShadowCastersDebug();

// Draws and instances of the last renderShadowPass, by variant 8, 4, 2, 1 (tests, benchmark).
struct ShadowPassStats {
  int draws;
  int instances[4];
};
extern ShadowPassStats shadowPassStats;
