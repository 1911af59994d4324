#pragma once
// Making worlds: the relief layers (fractal rock, bumps, terraces, noise layers, layer-stack
// fillers), the local edits that generation and gameplay share (faults, craters, building
// stamps) and the world-generation pipeline.
//
// Everything that draws from gameRnd does so in a fixed order: the same generator state gives
// the same world, and each world continues from the state the previous one left.
#include <cstdint>

#include "foundation/vecmath.h"
#include "terrain/hmWorld.h"

// ---------------------------------------------------------------------------------------------
// Relief layers (they add to heightMap and paint tileMap)

// A square-square subdivision fractal on the torus into out (65,536 floats, expected zero);
// 87,376 draws.
void subdivideFractal(float* out, float amplitude, float roughness);
// Adds a fractal in [minHt, maxHt]-ish to heightMap and blends the ramp colour (alpha byte
// alpha, ramp weight as blend) into the tiles; ramp may be null, lt may be LT_NONE.
void addFractalLayer(const ColorRamp* ramp, int lt, float minHt, float maxHt, uint32_t alpha,
                     float roughness);
// Round bumps on a cellular grid of tile cells per map; heights from 256 draws in
// [minHt, maxHt].
void addBumps(int tile, float minHt, float maxHt, float radius);
// Warped cellular plateaus joined by ramps; plateau heights from 256 draws in [minHt, maxHt].
void addTerraces(int tile, int warpTileFactor, float minHt, float maxHt, float warp, int octaves,
                 float slopeWidth);
// Fractal noise in [minHt, ...) added to heightMap and pushed onto the layer stacks as lt.
void addNoiseLayer(int lt, int tile, float minHt, float maxHt, int octaves, float gain);
// Layer stacks from the heights: slabs of 50 units of types 0..5 for height + 200.
void heightsToLayers();
// Every stack: type 1 over type 2 over type 0, 50, 70 and 100 units.
void fillDefaultLayers();

// ---------------------------------------------------------------------------------------------
// Local edits (on heightMap during generation, on targetHeightMap in a running game)

// A straight fault through (x, z) with normal (dirX, dirZ) (any length; zero is degenerate),
// throw height, share bias of it raising the side the normal points to; the noisy scarp is
// painted from ramp (may be null) with alpha byte alpha, its tiles get type lt unless LT_NONE.
// One draw.
void addFault(const ColorRamp* ramp, int lt, float x, float z, float dirX, float dirZ,
              float height, float bias, uint32_t alpha, float* heights);
// A bowl of the given radius and depth below the mean height of the ground it hits, with a
// rim band; only ever lowers heights. No draws.
void addCrater(float* heights, float x, float z, float radius, float depth);

// Building templates: 0 the castle (18 x 18), 1..3 houses (4 x 4, 4 x 10, 10 x 4).
struct BuildingTemplate {
  int32_t w, h;         // footprint in cells (x by z)
  float scale;          // height of the digit 9
  const char* heights;  // (w+1)(h+1) digits, rows from the highest z down
  const char* pieces;   // w h letters a..z (piece 0..25) or '.', rows from the highest z down
  const char* orients;  // w h digits 0..7, same layout

  // Grid column i, footprint row r (0 = lowest z): digit * scale / 9 (a non-digit is -1000).
  float heightAt(int i, int r) const;
  // Piece index of cell (i, r), -1 for no piece.
  int pieceAt(int i, int r) const;
  int orientAt(int i, int r) const;
};
constexpr int BUILDING_TEMPLATE_COUNT = 4;
extern const BuildingTemplate buildingTemplates[BUILDING_TEMPLATE_COUNT];

// The template placeBuilding uses for a variant: -1 the castle, else house variant % 3 + 1
// (unsigned remainder).
const BuildingTemplate& buildingTemplateFor(int variant);
// The footprint's lowest corner (x0, z0), wrapped: (x - w/2, z - h/2) & 255. Exact for any
// 32-bit x and z.
void buildingOrigin(const BuildingTemplate& t, int x, int z, int& x0, int& z0);
// Levels the footprint of the template around (x, z) (wrapped) to the mean of its grid heights,
// adds the template's relief and marks its piece cells as building tiles. With keepVolume the
// template's own volume is taken off first, so restamping adds no material. No draws.
void placeBuilding(int x, int z, int variant, float* heights, bool keepVolume);

// ---------------------------------------------------------------------------------------------
// World generation

// Shifts heightMap to lie symmetrically about 0; returns the half range (the new maximum).
float centerHeights();
// ((2 u3 - 1) s, (2 u2 - 1) s, (2 u1 - 1) s, 0) from draws u1, u2, u3 in that order.
Vec4 randomSignedVec(float s);
// (u3 s, u2 s, u1 s, 0).
Vec4 randomPositiveVec(float s);
// The whole pipeline on a freshly cleared world; places the camera over the recentred land and
// leaves targetHeightMap == heightMap and prevWaterMap == waterMap.
void generateWorld();
// The start-up world: clear, generate, log the time and the height range. Always true.
bool generateInitialWorld();
