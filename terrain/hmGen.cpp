// Relief layers, faults, craters and the world-generation pipeline.
//
// Draw order is part of the world: every draw below sits in its own statement, in the order the
// pipeline defines, never two in one expression (C++ leaves operand order unspecified).
#include "terrain/hmGen.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "cont/TempData.h"
#include "foundation/gameRnd.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "terrain/hmErosion.h"
#include "terrain/noise.h"
#include "terrain/terrainHooks.h"

namespace {

// One float per map cell, wrapped in a struct so that TempData can own the scratch grid.
struct HeightBlock {
  float v[HMAP_CELLS];
};

// lt is cut to its low four bits, so both callers test for LT_NONE first and then leave the tile's
// type as it is.
inline void setTileType(SurfaceTile& tile, int lt) {
  tile.flags = (tile.flags & ~TILE_TYPE_MASK) | ((uint32_t)lt & 15);
}

// The ramp colour c with the given alpha byte blended over the tile by c's weight (fourth
// component).
inline void blendRampColor(SurfaceTile& tile, Vec4 c, uint32_t alpha) {
  // The weight must be taken from c before the next line replaces that component with alpha. With
  // weight 0.25 a channel at 0.4 under a ramp value of 0.8 becomes 0.5; the tile's alpha moves
  // towards the given one in the same way.
  float weight = c.w();
  Vec4 a = colorToVec4(withAlpha(vec4ToColor(c), alpha));
  Vec4 t = colorToVec4(tile.color);
  tile.color = vec4ToColor(t + (a - t) * weight);
}

// Counting trailing zeros gives the logarithm only for a power of two (8 gives 3), which the
// callers assert beforehand.
inline int log2OfTile(int tile) { return std::countr_zero((unsigned)tile); }

// Plateau / bump heights for the 256 hash values: minHt + (maxHt - minHt) u.
void drawHashValues(float* values, float minHt, float maxHt) {
  // Takes exactly 256 draws whatever the range, so the draws that follow don't depend on how many
  // values the map ends up using.
  for (int k = 0; k < 256; k++) {
    float u = gameRnd.nextFloat();
    values[k] = minHt + (maxHt - minHt) * u;
  }
}

// Depends on the id alone, so a feature point gets the same height from whichever cell looks at
// it. The result indexes a table of 256 values.
inline int hashOfId(uint32_t id) { return noisePerm[noisePerm[(id >> 16) & 255] + (id & 255)]; }

inline float drawFloat() { return gameRnd.nextFloat(); }
inline uint32_t drawInt() { return gameRnd.next(); }
// The gates compare the exact draw with the double constant.
inline bool drawGate(double chance) { return (double)gameRnd.nextFloat() < chance; }
// The middle of step i: with count 5 the steps report 0.1, 0.3, up to 0.9.
inline float progressOf(int i, int count) { return ((float)i + 0.5f) / (float)count; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Relief layers

void subdivideFractal(float* out, float amplitude, float roughness) {
  // Four equal seeds 128 cells apart start the surface. Each level adds an offset of amplitude
  // times a draw, so for draws between 0 and 1 and roughness 0.5 the values end between -0.5 and
  // about 1.5.
  out[cellIndex(0, 0)] = -0.5f;
  out[cellIndex(128, 0)] = -0.5f;
  out[cellIndex(0, 128)] = -0.5f;
  out[cellIndex(128, 128)] = -0.5f;
  // The corners of a level as they were before it began (its own writes overwrite some).
  static float corners[128 * 128];
  // Seven levels, c = 128 down to 2. Each reads the points c apart and writes the points c / 2
  // apart, so the last one, with d = 1, fills every cell.
  for (int c = 128; c >= 2; c /= 2) {
    const int d = c / 2, n = HMAP_SIZE / c;
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) corners[j * n + i] = out[cellIndex(i * c, j * c)];
    for (int j = 0; j < n; j++) {
      for (int i = 0; i < n; i++) {
        // Neighbours past the last column or row wrap to the first, which makes the relief
        // continue across the map edges.
        const int i1 = (i + 1) % n, j1 = (j + 1) % n;
        const float A = corners[j * n + i], B = corners[j * n + i1];
        const float C = corners[j1 * n + i], D = corners[j1 * n + i1];
        const int x = i * c, z = j * c;
        float u = drawFloat();
        // The weights 9, 3, 3, 1 over 16 are the bilinear ones for a point a quarter of the way in
        // from its nearest corner. They add up to 1, so flat ground stays flat apart from the
        // random offset. The corner itself is rewritten too.
        out[cellIndex(x, z)] = (9.0f * A + 3.0f * (B + C) + D) / 16.0f + amplitude * u;
        u = drawFloat();
        out[cellIndex(x + d, z)] = (9.0f * B + 3.0f * (D + A) + C) / 16.0f + amplitude * u;
        u = drawFloat();
        out[cellIndex(x, z + d)] = (9.0f * C + 3.0f * (D + A) + B) / 16.0f + amplitude * u;
        u = drawFloat();
        out[cellIndex(x + d, z + d)] = (9.0f * D + 3.0f * (C + B) + A) / 16.0f + amplitude * u;
      }
    }
    amplitude *= roughness;
  }
}

// Adds a fractal relief to heightMap and optionally paints the tiles; layerMap is not touched.
// min_ht and max_ht are the heights at v = 0 and v = 1, not limits: over 0 to 20, v = 0.25 adds 5
// and v = -0.1 takes away 2.
void addFractalLayer(const ColorRamp* ramp, int lt, float min_ht, float max_ht, uint32_t alpha,
                     float roughness) {
  ASSERT(min_ht<=max_ht);
  ASSERT(min_ht>=0);
  TempData<HeightBlock> block;  // zero-filled; released also when left by an exception
  subdivideFractal(block.data->v, 1.0f, roughness);
  for (int i = 0; i < HMAP_CELLS; i++) {
    const float v = block.data->v[i];
    SurfaceTile& tile = tileMap[i];
    if (ramp) blendRampColor(tile, sampleColorRamp(*ramp, v), alpha);
    if (lt != LT_NONE) setTileType(tile, lt);
    heightMap[i] += v * (max_ht - min_ht) + min_ht;
  }
}

// Raises a dome around each feature point. A tile unit is 256 / tile map cells, so tile 8 with
// radius 1 gives domes reaching 32 cells.
void addBumps(int tile, float minHt, float maxHt, float radius) {
  ASSERT((tile&(tile-1))==0 && tile>0);
  const int log2Tile = log2OfTile(tile);
  float values[256];
  drawHashValues(values, minHt, maxHt);
  const float scale = (float)tile / 256.0f;
  const float r2 = radius * radius;
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      Vec2 pts[9];
      uint32_t ids[9];
      worleyPoints(log2Tile, (float)x * scale, (float)z * scale, pts, ids);
      // Overlapping domes take the highest value, not the sum, and starting from 0 means that the
      // ground is never lowered.
      float best = 0.0f;
      for (int k = 0; k < 9; k++) {
        // A parabola, 1 at the point and 0 at the radius: a bump of height 20 adds 15 at half the
        // radius.
        float f = 1.0f - lengthSq2(pts[k]) / r2;
        if (f > 0.0f) {
          float b = values[hashOfId(ids[k])] * f;
          if (b > best) best = b;
        }
      }
      heightMap[cellIndex(x, z)] += best;
    }
  }
}

// Gives each Worley cell a plateau of its own height and joins neighbouring plateaus by ramps. The
// sample position is shifted by noise first, so the borders are not straight.
void addTerraces(int tile, int warpTileFactor, float minHt, float maxHt, float warp, int octaves,
                 float slopeWidth) {
  ASSERT((tile&(tile-1))==0 && tile>0);
  const int log2Tile = log2OfTile(tile);
  float values[256];
  drawHashValues(values, minHt, maxHt);
  const float s = (float)tile / 256.0f;
  const int wt = tile * warpTileFactor;
  const float sw = (float)wt / 256.0f;
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = cellIndex(x, z);
      const float w1 = fbm2(wt, octaves, (float)x * sw, (float)z * sw, 0.5f) * warp;
      // The same noise with x and z exchanged serves as the second shift, which saves a second
      // noise field.
      const float w2 = fbm2(wt, octaves, (float)z * sw, (float)x * sw, 0.5f) * warp;
      float dist[4];
      uint32_t ids[4];
      worleyNoise(log2Tile, (float)x * s + w1, (float)z * s + w2, dist, ids, nullptr);
      const float p1 = values[hashOfId(ids[0])], p2 = values[hashOfId(ids[1])];
      // Zero on the border, growing into the cell. Dividing by the height step widens the ramp for
      // taller steps, and the 0.1 floor keeps the division finite for equal plateaus. With tile 8,
      // slopeWidth 4 and plateaus 10 and 6, t reaches 1 where the two distances differ by 1/32 of
      // a tile unit.
      const float t = (std::sqrt(dist[1]) - std::sqrt(dist[0])) * (slopeWidth / s) /
                      std::max(std::fabs(p1 - p2), 0.1f);
      if (t > 1.0f) {
        heightMap[i] += p1;
      } else {
        // a ramp from the mean of the two plateaus at their border up to p1
        const float m = ((p1 - p2) * t + p1 + p2) / 2.0f;
        heightMap[i] += m;
        // The depth below the higher plateau, in hundredths, leaves the layer stack. For p1 = 6,
        // p2 = 10 and t = 0.5, m is 7 and 300 units go.
        const int cut = (int)((std::max(p1, p2) - m) * 100.0f);
        if (cut > 0) layerMap[i].removeLayers((uint32_t)cut);
      }
    }
  }
}

void addNoiseLayer(int lt, int tile, float min_ht, float max_ht, int octaves, float gain) {
  ASSERT(min_ht<=max_ht);
  ASSERT(min_ht>=0);
  ASSERT(lt>=LT_NONE && lt<=LT_SNOW);
  ASSERT((tile&(tile-1))==0 && tile>0);
  const float scale = (float)tile / 256.0f;
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      const int i = cellIndex(x, z);
      float v = fbm2(tile, octaves, (float)x * scale, (float)z * scale, gain) * 0.286f + 0.5f;
      // Only the low end is clamped: with min_ht at least 0 this keeps h from going negative
      // before the unsigned conversion below. The high end may pass max_ht.
      if (v < 0.0f) v = 0.0f;
      const float h = v * (max_ht - min_ht) + min_ht;
      if (lt != LT_NONE) {
        // Layers count whole hundredths, so a height of 0.5 pushes 50 units, while one below 0.01
        // pushes nothing but still raises heightMap.
        const int units = (int)(h * 100.0f);
        if (units != 0) layerMap[i].pushLayer(lt, (uint32_t)units);
      }
      heightMap[i] += h;
    }
  }
}

// Slices each column, measured from -200, into types 0 to 5 of 50 height units each, bottom first.
// Height 30 gives 230: four full layers and 3000 units of type 4. Ground at -200 or lower pushes
// nothing, and anything above 100 is cut off. Layers already in the stack are not cleared here.
void heightsToLayers() {
  for (int i = 0; i < HMAP_CELLS; i++) {
    float v = heightMap[i] + 200.0f;
    for (int type = 0; type <= 5 && v > 0.0f; type++) {
      if (v >= 50.0f) {
        layerMap[i].pushLayer(type, 5000);
        v -= 50.0f;
      } else {
        const int units = (int)(v * 100.0f);
        if (units != 0) layerMap[i].pushLayer(type, (uint32_t)units);
        break;
      }
    }
  }
}

void fillDefaultLayers() {
  for (LayerStack& s : layerMap) {
    s.types = 0x21;
    // Clears the entries beyond the three set next, whose hundredths stand for 50, 70 and 100
    // height units.
    memset(s.thickness, 0, sizeof(s.thickness));
    s.thickness[0] = 5000;
    s.thickness[1] = 7000;
    s.thickness[2] = 10000;
    s.flags = 0;
    s.snow = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Faults and craters

void addFault(const ColorRamp* ramp, int lt, float x, float z, float dirX, float dirZ,
              float height, float bias, uint32_t alpha, float* heights) {
  const Vec2 n = normalize2(Vec2(dirX, dirZ));
  // At the centre one side ends at base + hi = bias * height and the other at base + lo = (bias -
  // 1) * height. Height 10 with bias 0.3 lifts one side by 3 and sinks the other by 7.
  const float lo = -0.25f * height, hi = 0.75f * height, base = (bias - 0.75f) * height;
  const float u = drawFloat();
  const float offset = x + z + 256.0f * u;

  // scarp profile along the fault
  float a[257], b[257];
  // Sampled once per position along the fault instead of once per cell. The 257th entry lets a[j +
  // 1] be read at j = 255.
  for (int k = 0; k <= 256; k++) {
    const float w = 0.005f * (float)k + offset;
    a[k] = fbm1(4, w, 0.5f);
    b[k] = fbm1(3, 16.0f * w, 0.5f);
  }

  for (int cz = 0; cz < HMAP_SIZE; cz++) {
    // The shortest offset on the wrapping map, so a fault near an edge continues on the opposite
    // side.
    const float dz = wrapDelta((float)cz - z);
    for (int cx = 0; cx < HMAP_SIZE; cx++) {
      const float dx = wrapDelta((float)cx - x);
      const float across = n.x * dx + n.y * dz;  // distance from the fault line
      const float along = n.x * dz - n.y * dx;   // position along it
      // The fault acts inside an ellipse of half axes 64 across and 128 along. s falls smoothly
      // from 1 at the centre to 0 at its edge, so no step is left there.
      const float ea = across / 64.0f, eb = along / 128.0f;
      const float e = ea * ea + eb * eb;
      if (e >= 1.0f) continue;
      const float f = 1.0f - e;
      const float s = (3.0f - 2.0f * f) * (f * f);

      const int k = floorInt(along);
      const float t = along - (float)k;
      // Inside the ellipse along stays between -128 and 128, so k + 128 already fits the table.
      const int j = (k + 128) & 255;
      const float A = a[j] * (1.0f - t) + a[j + 1] * t;
      const float G = b[j] * (1.0f - t) + b[j + 1] * t;
      // The noise bends the line, and the last factor sets the steepness, 4 height units per cell
      // at G = 1. Clamped to a range of 10, the scarp is then about 2.5 cells wide.
      const float S = ((A + G * 0.0625f) * 40.0f + across) * (4.0f - (1.0f - G) * 0.7f);

      const float hs = hi * s, ls = lo * s;
      float off;
      if (S > hs) {
        off = hs;
      } else if (S < ls) {
        off = ls;
      } else {
        off = S;
        // Only the scarp face, between both clamps, is painted: ramp position 0 is its foot and 1
        // its top. Tiles are changed in tileMap even when heights is another grid.
        SurfaceTile& tile = tileMap[cellIndex(cx, cz)];
        if (ramp) blendRampColor(tile, sampleColorRamp(*ramp, (S - ls) / (hs - ls)), alpha);
        if (lt != LT_NONE) setTileType(tile, lt);
      }
      heights[cellIndex(cx, cz)] += base * s + off;
    }
  }
}

// Finds the mean height inside the radius, then lowers the ground to a bowl measured from that
// mean. Coordinates run unwrapped and cellIndex wraps them, so craters cross map edges. The mean
// must be complete before the first height changes.
void addCrater(float* heights, float x, float z, float radius, float depth) {
  // Loops run over int64 so that no bound can overflow the counter.
  const int64_t i0 = ceilInt(x - radius), i1 = floorInt(x + radius);
  const int64_t j0 = ceilInt(z - radius), j1 = floorInt(z + radius);
  const float r2 = radius * radius;
  double sum = 0.0;
  int64_t count = 0;
  for (int64_t j = j0; j <= j1; j++) {
    for (int64_t i = i0; i <= i1; i++) {
      const float dx = (float)i - x, dz = (float)j - z;
      if (dx * dx + dz * dz < r2) {
        sum += heights[cellIndex((int)i, (int)j)];
        count++;
      }
    }
  }
  // A radius too small to hold any cell centre falls back on the height at the crater's centre.
  const float mean = count ? (float)(sum / (double)count) : heights[cellIndex(ftoi(x), ftoi(z))];
  const float rim = mean - 1.5f * depth;

  const float r2x4 = (2.0f * radius) * (2.0f * radius);
  const float inner = (radius - 1.5f) * (radius - 1.5f);
  const float outer = (radius + 1.5f) * (radius + 1.5f);
  const int64_t bi0 = ceilInt(x - 2.0f * radius), bi1 = floorInt(x + 2.0f * radius);
  const int64_t bj0 = ceilInt(z - 2.0f * radius), bj1 = floorInt(z + 2.0f * radius);
  for (int64_t j = bj0; j <= bj1; j++) {
    for (int64_t i = bi0; i <= bi1; i++) {
      const float dx = (float)i - x, dz = (float)j - z;
      const float d2 = dx * dx + dz * dz;
      if (!(d2 < r2x4)) continue;
      const float d = std::sqrt(d2);
      // q is 1 on the radius and 0 at 1.5 cells to either side. It pulls the sharp edge where bowl
      // and outer slope meet down to rim and rounds it off.
      const float qa = (d - radius) * 0.6666667f;
      const float q = 1.0f - qa * qa;  // rim weight
      float& h = heights[cellIndex((int)i, (int)j)];
      if (d2 < r2) {
        // The bowl's floor lies radius * depth below the mean: radius 10 with depth 0.5 gives 5.
        // Ground already lower is left alone.
        float v = mean - std::sqrt(r2 - d2) * depth;
        if (d2 > inner) v = v + q * (rim - v);
        if (v < h) h = v;
      } else {
        float v = mean - depth * (d - radius);
        // Fades from 1 at the radius to 0 at twice the radius. Squared, it applies a quarter of
        // the lowering halfway out, so the crater blends into its surroundings.
        const float k = 1.0f - (d - radius) / radius;
        if (d2 < outer) v = v + q * (rim - v);
        if (v < h) h = h + (v - h) * (k * k);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// World generation

float centerHeights() {
  // Moves the midpoint of the height range to 0 and returns half the range, which is the new
  // highest height: -10 to 40 becomes -25 to 25.
  float lo, hi;
  getHeightRange(lo, hi);
  const float shift = -(lo + hi) / 2.0f;
  for (float& h : heightMap) h += shift;
  return (hi - lo) / 2.0f;
}

Vec4 randomSignedVec(float s) {
  // The first draw goes to the third component and the last to the first. The fourth stays 0, so
  // adding the result to a colour keeps its weight.
  const float u1 = drawFloat();
  const float u2 = drawFloat();
  const float u3 = drawFloat();
  return Vec4((2.0f * u3 - 1.0f) * s, (2.0f * u2 - 1.0f) * s, (2.0f * u1 - 1.0f) * s, 0.0f);
}

Vec4 randomPositiveVec(float s) {
  const float u1 = drawFloat();
  const float u2 = drawFloat();
  const float u3 = drawFloat();
  return Vec4(u3 * s, u2 * s, u1 * s, 0.0f);
}

namespace {

// Old and new craters: depth, radius, z, x drawn in that order.
void addRandomCraters(const char* status, int count) {
  for (int i = 0; i < count; i++) {
    showLoadingStatus(status, progressOf(i, count));
    // Depth lies between 0.5 and 1 and radius between 5 and 20. Each crater measures its mean on
    // ground the earlier ones have already changed.
    const float depth = (drawFloat() + 1.0f) * 0.5f;
    const float radius = 15.0f * drawFloat() + 5.0f;
    const float z = 256.0f * drawFloat();
    const float x = 256.0f * drawFloat();
    addCrater(heightMap, x, z, radius, depth);
  }
}

}  // namespace

// Builds the world by adding to the current maps, so the caller clears them first. Each gate takes
// its draw even when its step is skipped, but a skipped step takes none of its own, so changing a
// gate or count alters everything drawn after it.
void generateWorld() {
  initNoise();

  showLoadingStatus("Adding basic rock", -1.0f);
  const Vec4 c0 = Vec4(0.3f, 0.3f, 0.3f, 1.0f) + randomSignedVec(0.15f);
  {
    const ColorRamp ramp = makeColorGradient(c0, c0);
    addFractalLayer(&ramp, 1, 0.0f, 15.0f, 255, 0.5f);
  }
  {
    // Both ramp ends keep weight 1, so this layer's colours replace the first layer's while the
    // heights add up.
    const Vec4 c1 = c0 + Vec4(0.2f, 0.2f, 0.2f, 0.0f) + randomPositiveVec(0.4f);
    const ColorRamp ramp = makeColorGradient(c1, c0);
    addFractalLayer(&ramp, 1, 0.0f, 20.0f, 255, 0.5f);
  }

  if (drawGate(0.3)) {
    const float maxHt = 25.0f * drawFloat();
    addBumps(8, 0.0f, maxHt, 1.0f);
  }

  if (drawGate(0.3)) {
    showLoadingStatus("Adding faults", -1.0f);
    const float maxHt = 30.0f * drawFloat();
    addTerraces(8, 1, 0.0f, maxHt, 0.15f, 5, 4.0f);
  }

  if (drawGate(0.7)) {
    const int count = 5 + (int)(drawInt() % 5);
    // The alpha bytes act as blend weights, 200 / 255 or about 0.78 at one end and 100 / 255 or
    // about 0.39 at the other, so the rock colour shows through.
    const ColorRamp ramp = makeColorGradient(colorToVec4(0xC8967846u), colorToVec4(0x64963C0Fu));
    for (int i = 0; i < count; i++) {
      showLoadingStatus("Generating faults", progressOf(i, count));
      const float angle = drawFloat() * 6.2831855f;
      const float bias = 0.1f + 0.79999995f * drawFloat();
      const float height = (drawFloat() + 1.0f) * 10.0f;
      const float z = drawFloat() * 256.0f;
      const float x = drawFloat() * 256.0f;
      float dirX, dirZ;
      sinCosF(angle, &dirZ, &dirX);
      addFault(&ramp, 1, x, z, dirX, dirZ, height, bias, 255, heightMap);
    }
  }

  if (drawGate(0.3)) {
    const int count = 3 + (int)(drawInt() % 20);
    addRandomCraters("Adding old craters", count);
  }

  // Runs between the two crater steps: the old craters are worn and partly filled by the droplets,
  // the new ones keep their shape.
  erodeDroplets(WORLD_EROSION_DROPLETS, worldErosionParams());

  if (drawGate(0.3)) {
    const int count = 1 + (int)(drawInt() % 5);
    addRandomCraters("Adding new craters", count);
  }

  if (drawGate(0.3)) {
    const int count = 10 + (int)(drawInt() % 30);
    for (int i = 0; i < count; i++) {
      showLoadingStatus("Adding buildings", progressOf(i, count));
      const int variant = (int)(drawInt() & 0xFFFF);
      const int z = (int)drawInt();  // raw 32-bit draws; placeBuilding wraps them
      const int x = (int)drawInt();
      placeBuilding(x, z, variant, heightMap, false);
    }
  }

  showLoadingStatus("Recentering map", -1.0f);
  // Has to follow every height change; the returned half range puts the camera level with the
  // highest ground.
  const float r = centerHeights();
  placeCamera(Vec4(0.0f, r, 0.0f, 1.0f));

  memcpy(prevWaterMap, waterMap, sizeof(waterMap));
  // Copied after recentring, since an earlier copy would differ from heightMap by the shift.
  memcpy(targetHeightMap, heightMap, sizeof(heightMap));
}

bool generateInitialWorld() {
  showLoadingStatus("Generating new world...", -1.0f);
  const int64_t start = getTicks();
  clearHeightmap();
  generateWorld();
  logMessage("generated hmap in %d ms", (int)ticksToMs(getTicks() - start));
  showLoadingStatus("Computing shadows...", -1.0f);
  float lo, hi;
  getHeightRange(lo, hi);
  logMessage("ht range %g .. %g", lo, hi);
  return true;
}
