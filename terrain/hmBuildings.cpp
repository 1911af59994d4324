// The four building templates and their stamp into a height array and the tile map.
#include <cstdint>

#include "terrain/hmGen.h"

namespace {

// Rows run from the highest z of the footprint down: heights have (w + 1) digits per row for
// the grid points, pieces and orients w characters per row for the cells.
const char castleHeights[] =
    "0000000000000000000"
    "0888000000000008880"
    "0898664466644668980"
    "0888664466644668880"
    "0066444444444446600"
    "0066444444444446600"
    "0044440000000444400"
    "0044440000000444400"
    "0066440088800446600"
    "0066440089800446600"
    "0066440088800446600"
    "0044440000000444400"
    "0044440000000444400"
    "0066444444444446600"
    "0066444444444446600"
    "0888664466644668880"
    "0898664466644668980"
    "0888000000000008880"
    "0000000000000000000";
// One row and one column fewer than the heights, because cells lie between grid points. A '.'
// marks a cell without a piece.
const char castlePieces[] =
    "bdcb..........bdcb"
    "caarkomnkjqlpjraad"
    "daaifheiffheifhaac"
    "brhsigeghigeghsirb"
    ".jfheeeeeeeeeeifk."
    ".pigebcdcdcdbegho."
    ".leeed......ceeem."
    ".qhgec.bdcb.degin."
    ".jfied.caad.cehfk."
    ".kfhec.daac.deifj."
    ".niged.bcdb.ceghq."
    ".meeec......deeel."
    ".ohgebdcdcdcbegip."
    ".kfieeeeeeeeeehfj."
    "brishgegihgegishrb"
    "caahfiehffiehfiaad"
    "daarjplqjknmokraac"
    "bcdb..........bcdb";
const char castleOrients[] =
    "566600000000005666"
    "556766666666665563"
    "503363056630565033"
    "000303000030000043"
    "055300000000005330"
    "050305000000600030"
    "050003000000500030"
    "056603056660505630"
    "055303055630505330"
    "055303050330505330"
    "050303000030500030"
    "050003000000500030"
    "056600666666305630"
    "055300000000005330"
    "526666056660565666"
    "556303050030505563"
    "503300000000001033"
    "000300000000000003";

const char house4x4Heights[] =
    "00000"
    "08880"
    "08980"
    "08880"
    "00000";
const char house4x4Pieces[] =
    "bdcb"
    "caad"
    "daac"
    "bcdb";
const char house4x4Orients[] =
    "5666"
    "5563"
    "5033"
    "0003";

const char house4x10Heights[] =
    "00000"
    "05550"
    "05650"
    "05550"
    "05550"
    "05750"
    "05550"
    "05550"
    "05650"
    "05550"
    "00000";
const char house4x10Pieces[] =
    "bdcb"
    "caad"
    "daac"
    "ceed"
    "daac"
    "caad"
    "deec"
    "caad"
    "daac"
    "bcdb";
const char house4x10Orients[] =
    "5666"
    "5563"
    "5033"
    "5003"
    "5563"
    "5033"
    "5003"
    "5563"
    "5033"
    "0003";

const char house10x4Heights[] =
    "00000000000"
    "05555555550"
    "05655755650"
    "05555555550"
    "00000000000";
const char house10x4Pieces[] =
    "bdcdcdcdcb"
    "caaeaaeaad"
    "daaeaaeaac"
    "bcdcdcdcdb";
const char house10x4Orients[] =
    "5666666666"
    "5560560563"
    "5030030033"
    "0000000003";

}  // namespace

// Nothing checks the sizes against the strings, so they must agree: {4, 10} means 5 height digits
// in each of 11 rows, and 4 piece and orient characters in each of 10. The order matters too,
// since buildingTemplateFor picks by index.
const BuildingTemplate buildingTemplates[BUILDING_TEMPLATE_COUNT] = {
    {18, 18, 6.75f, castleHeights, castlePieces, castleOrients},
    {4, 4, 6.75f, house4x4Heights, house4x4Pieces, house4x4Orients},
    {4, 10, 6.75f, house4x10Heights, house4x10Pieces, house4x10Orients},
    {10, 4, 6.75f, house10x4Heights, house10x4Pieces, house10x4Orients},
};

// Row r counts up from the lowest z while the text runs down, hence h - r. In the 4x4 house, (2,
// 2) reads index 2 * 5 + 2 = 12, a '9', which gives the full 6.75; an '8' gives 6.0.
float BuildingTemplate::heightAt(int i, int r) const {
  char c = heights[(h - r) * (w + 1) + i];
  if (c < '0' || c > '9') return -1000.0f;
  return (float)(c - '0') * scale / 9.0f;
}

// With one row fewer than the heights, the top row is r = h - 1. In the 4x4 house, (0, 3) reads
// index 0, 'b', so piece 1.
int BuildingTemplate::pieceAt(int i, int r) const {
  char c = pieces[(h - r - 1) * w + i];
  return c >= 'a' && c <= 'z' ? c - 'a' : -1;
}

// Unlike pieceAt it has no range check; placeBuilding calls it only for cells that have a piece.
int BuildingTemplate::orientAt(int i, int r) const { return orients[(h - r - 1) * w + i] - '0'; }

const BuildingTemplate& buildingTemplateFor(int variant) {
  if (variant == -1) return buildingTemplates[0];
  // The unsigned cast keeps the index within 1 to 3 for negative variants: -2 becomes 4294967294,
  // whose remainder 2 picks entry 3. A signed remainder would index before the array.
  return buildingTemplates[(uint32_t)variant % 3 + 1];
}

void buildingOrigin(const BuildingTemplate& t, int x, int z, int& x0, int& z0) {
  // Unsigned: generation passes raw 32-bit draws, where x - w/2 would overflow an int.
  x0 = (int)(((uint32_t)x - (uint32_t)(t.w / 2)) & HMAP_MASK);
  // Wraps at the map's edge: z = 1 with h = 4 gives all one bits, which the mask turns into
  // HMAP_MASK.
  z0 = (int)(((uint32_t)z - (uint32_t)(t.h / 2)) & HMAP_MASK);
}

void placeBuilding(int x, int z, int variant, float* heights, bool keepVolume) {
  const BuildingTemplate& t = buildingTemplateFor(variant);
  int x0, z0;
  buildingOrigin(t, x, z, x0, z0);

  double sum = 0.0;
  for (int r = 0; r <= t.h; r++)
    for (int i = 0; i <= t.w; i++) sum += heights[cellIndex(x0 + i, z0 + r)];
  // Subtracting the template's own heights keeps the footprint's total unchanged. The 4x4 house
  // sums to 54.75 over 25 points, or 2.19 each, so flat ground at 10 gets a base of 7.81; without
  // keepVolume the base is 10.
  if (keepVolume) {
    for (int r = 0; r <= t.h; r++)
      for (int i = 0; i <= t.w; i++) sum -= t.heightAt(i, r);
  }
  const float mean = (float)(sum / ((t.w + 1) * (t.h + 1)));

  // Runs after the sum is complete, as it overwrites the ground that was measured. Points with
  // digit '0' are levelled to the base too.
  for (int r = 0; r <= t.h; r++)
    for (int i = 0; i <= t.w; i++) heights[cellIndex(x0 + i, z0 + r)] = mean + t.heightAt(i, r);

  for (int r = 0; r < t.h; r++) {
    for (int i = 0; i < t.w; i++) {
      int piece = t.pieceAt(i, r);
      // The tile keeps its overlay and flags, although its heights have been replaced.
      if (piece < 0) continue;
      SurfaceTile& tile = tileMap[cellIndex(x0 + i, z0 + r)];
      tile.overlay = 0;
      // Assigns instead of merging, so earlier flags of the tile are dropped.
      tile.flags = (uint32_t)t.orientAt(i, r) << TILE_ORIENT_SHIFT | (uint32_t)piece << TILE_PIECE_SHIFT;
    }
  }
}
