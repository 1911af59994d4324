#pragma once
// Erosion of heightMap: rain droplets that carve valleys and tint the tiles (world generation
// and the developer key R), and a grid flow erosion run on the processor.
#include <cstdint>

#include "foundation/vecmath.h"
#include "terrain/hmWorld.h"

struct ErosionParams {
  float capacityFactor = 10.0f;  // scales the sediment capacity
  float evaporation = 0.001f;    // fraction of water lost per step
  float erosionRate = 0.9f;      // fraction of the free capacity taken per step
  float depositionRate = 0.02f;  // fraction of the excess sediment dropped per step
  float inertia = 0.1f;          // weight of the previous direction
  float minSlope = 0.05f;        // lower bound of the drop in the capacity
  float gravity = 20.0f;         // speed gain per unit of drop
  float colorRate = 2.0f;        // how fast deposits recolour a tile
  Vec4 tint = Vec4(1.0f, 0.8f, 0.4f, 0.2f);  // eroded material's colour, w its weight

  // Unless the overlay kind is 1, clears the overlay; moves the colour towards carried by
  // 1 - e^(-amount colorRate).
  void tintTile(SurfaceTile& tile, Vec4 carried, float amount) const;
  // The tile colour blended with the tint by the tint's weight (all four channels).
  Vec4 erodedColor(const SurfaceTile& tile) const;
  // Clears the tile's overlay; carried colour and the eroded colour mixed by sediment : amount.
  Vec4 mixColor(Vec4 carried, SurfaceTile& tile, float sediment, float amount) const;
};

// The parameters world generation and key R use.
ErosionParams worldErosionParams();
constexpr unsigned WORLD_EROSION_DROPLETS = 92160;

// What a run did, as its summary line reports it.
struct DropletStats {
  uint64_t steps = 0;       // path lengths summed
  uint64_t longPaths = 0;   // droplets cut at 1,024 steps
  uint64_t randomDirs = 0;  // random directions picked
};

// Runs count droplets one after another (two draws each, plus one per random direction);
// modifies heightMap and tileMap, shows progress every 16,384 droplets, logs a summary. The
// counts also go to stats.
void erodeDroplets(unsigned count, const ErosionParams& params, DropletStats* stats);
inline void erodeDroplets(unsigned count, const ErosionParams& params) { erodeDroplets(count, params, nullptr); }
// Which build of the droplet loop runs: the processor's best (what erodeDroplets uses), or one
// of them by name (tests; Avx2 only where the processor has it). All give the same results.
enum class DropletCode { Best, Sse2, Avx2 };
void erodeDropletsWith(DropletCode code, unsigned count, const ErosionParams& params, DropletStats* stats);

// Grid flow erosion on the processor; no draws. With a layer type other than LT_NONE the
// removed and deposited material goes into the layer stacks.
void erodeFlowCpu(unsigned iterations, int layerType);
// Per cell (removed beyond earlier deposits, deposited): removed material above 0 leaves the
// cell's layer stack, deposited material above 0 is pushed as layerType.
void applyFlowTotals(const float* totals, int layerType);
