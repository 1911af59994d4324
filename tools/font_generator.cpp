// Writes font.tga: a 256 x 256 32-bit TGA holding a 16 x 16 grid of 16-texel cells, glyph i in
// cell column i % 16 and picture row i / 16 (glyph 0 top-left), white with the glyph's coverage
// in alpha. Cells of control characters, the blank and other glyphs without ink stay empty, so
// the readers give them the blank's advance.
//
//   font_generator <font file> <output.tga>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <vector>

#include "foundation/tga.h"

namespace {

constexpr int kCell = 16;
constexpr int kSide = 16 * kCell;
// Pixel size and baseline (rows above it, counted from the cell top) chosen so capitals with
// accents and descenders both fit the 16-row cell.
constexpr int kPixelSize = 13;
constexpr int kBaseline = 12;

bool wanted(int code) { return (code >= 33 && code <= 126) || (code >= 160 && code <= 255); }

// Copies the rendered glyph into its cell, flush left (the readers measure widths from the
// alpha, so the bearing does not matter), clipped to the cell.
void placeGlyph(std::vector<uint32_t>& image, int code, const FT_GlyphSlot slot) {
  const FT_Bitmap& bm = slot->bitmap;
  const int cellX = (code % 16) * kCell, cellY = (code / 16) * kCell;
  const int top = kBaseline - slot->bitmap_top;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const int y = top + (int)r;
    if (y < 0 || y >= kCell) continue;
    const unsigned char* src = bm.buffer + (long)r * bm.pitch;
    for (unsigned c = 0; c < bm.width && c < (unsigned)kCell; ++c) {
      const uint32_t a = src[c];
      if (a) image[(size_t)(cellY + y) * kSide + cellX + c] = (a << 24) | 0xffffffu;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <font file> <output.tga>\n", argv[0]);
    return 2;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    fprintf(stderr, "font_generator: FreeType does not start\n");
    return 1;
  }
  FT_Face face;
  if (FT_New_Face(lib, argv[1], 0, &face)) {
    fprintf(stderr, "font_generator: can't open font '%s'\n", argv[1]);
    FT_Done_FreeType(lib);
    return 1;
  }
  int status = 0;
  if (FT_Set_Pixel_Sizes(face, 0, kPixelSize)) {
    fprintf(stderr, "font_generator: '%s' has no %d-pixel size\n", argv[1], kPixelSize);
    status = 1;
  }
  // Transparent white everywhere, so filtering at glyph edges never pulls in black.
  std::vector<uint32_t> image((size_t)kSide * kSide, 0x00ffffffu);
  for (int code = 0; code < 256 && status == 0; ++code) {
    if (!wanted(code)) continue;
    // Latin-1 byte values are their Unicode code points.
    const FT_UInt index = FT_Get_Char_Index(face, (FT_ULong)code);
    if (!index) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
      fprintf(stderr, "font_generator: can't render character %d\n", code);
      status = 1;
      break;
    }
    placeGlyph(image, code, face->glyph);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (status) return status;
  if (!saveTGA(argv[2], image.data(), kSide, kSide, kSide * 4)) {
    fprintf(stderr, "font_generator: can't write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
