/*
 * Draws the launcher's rectangles and text into the buffer last given to setTarget. Rectangles go
 * through blendRect and glyphs through blitGlyph, and both clip to the target before touching
 * memory. Text needs a font from loadFont made current with setFont; drawText measures the whole
 * text to align it, then walks it byte by byte with the glyph boxes buildGlyphs found. Drawing
 * without a target, or handling text without a font, ends in a fatal error.
 */
#include "launcher/swrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/log.h"
#include "foundation/tga.h"
#include "launcher/screenBuffer.h"

SoftwareGuiRenderer softwareGuiRenderer;
IGuiRenderer* guiRenderer = &softwareGuiRenderer;

namespace {
[[noreturn]] void swAssertFailed(int line, const char* expr) {
  fatalError("swrender(%d): failed ASSERT(%s)", line, expr);
}
// Active in every build. The number is passed by hand and appears in the message; it does not
// follow the source line.
#define SW_ASSERT(line, expr) ((expr) ? (void)0 : swAssertFailed(line, #expr))

// Far beyond any screen, small enough that sums of two stay in range. Clamping first keeps
// the conversion defined for huge values; NaN draws nothing.
constexpr float kCoordLimit = 16777216.0f;

// Bounds a magnified glyph's width and height so that both fit the int parameters of blitGlyph.
constexpr long long kMaxBlit = 1 << 28;

bool isNan(float v) { return v != v; }

// 2.5 gives 2 and 3.5 gives 4. NaN passes both comparisons and would reach the cast, so callers
// must reject it first.
int roundCoord(float v) {
  if (v < -kCoordLimit) v = -kCoordLimit;
  if (v > kCoordLimit) v = kCoordLimit;
  return (int)std::nearbyint(v);  // the default rounding mode: halves to even
}

// -1 and 1 stay; every other value means centre.
int normalAlign(int a) { return a == -1 || a == 1 ? a : 0; }

// A negative length means the text is zero-terminated; null counts as empty whatever the length.
int textLength(const char* text, int length) {
  if (!text) return 0;
  return length < 0 ? (int)strlen(text) : length;
}
}  // namespace

// ---------------------------------------------------------------- font

bool SoftwareFont::buildGlyphs() {
  if (imageWidth <= 0 || imageHeight <= 0 || imageWidth % 16 || imageHeight % 16) return false;
  const int cellW = imageWidth / 16;
  cellHeight = imageHeight / 16;
  for (int i = 0; i < 256; ++i) {
    const int c0 = (i % 16) * cellW;
    // Character 0 is in the picture's top left cell, but rows are stored bottom first, so the cell
    // row is flipped. In a 256 x 256 image 'A' (65) lies in column 1, row 4: c0 is 16 and y0 is 11
    // * 16 = 176.
    const int y0 = (15 - i / 16) * cellHeight;
    auto columnUsed = [&](int x) {
      for (int y = y0; y < y0 + cellHeight; ++y)
        if (pixels[y * imageWidth + x] >> 24) return true;
      return false;
    };
    // Trims empty columns on both sides, which makes the font proportional. The height stays that
    // of the cell, so glyphs keep a common baseline.
    int x0 = c0;
    while (x0 < c0 + cellW && !columnUsed(x0)) ++x0;
    SoftwareGlyph& g = glyphs[i];
    g.y0 = y0;
    g.y1 = y0 + cellHeight;
    if (x0 == c0 + cellW) {
      // Blank (the space): advances by cellW / 2 + 2 at scale 1.
      g.x0 = c0;
      // Text adds one column after each glyph: a 16-pixel cell gives a blank 9 wide that advances
      // by 10.
      g.x1 = c0 + cellW / 2 + 1;
      continue;
    }
    int last = c0 + cellW - 1;
    while (last > x0 && !columnUsed(last)) --last;
    g.x0 = x0;
    g.x1 = last + 1;
  }
  return true;
}

SoftwareFont* SoftwareGuiRenderer::loadFont(const char* fileName) {
  SoftwareFont* font = new SoftwareFont;
  int w = 0, h = 0;
  if (!loadTGA(fileName, &w, &h, font->pixels)) {
    delete font;
    fatalError("can't load font from %s", fileName);
  }
  font->imageWidth = w;
  font->imageHeight = h;
  if (!font->buildGlyphs()) {
    delete font;
    // The message uses w and h because the font is already deleted.
    fatalError("expected 16x16 font grid in %s, got %dx%d image", fileName, w, h);
  }
  fonts.push(font);
  return font;
}

// Clearing the target and current font first makes later drawing stop at an assert instead of
// reading freed memory. Pointers returned by loadFont are invalid from here on.
void SoftwareGuiRenderer::releaseFonts() {
  buffer = nullptr;
  curFont = nullptr;
  for (int i = 0; i < fonts.size(); ++i) delete fonts[i];
  fonts.clear();
}

SoftwareGuiRenderer::~SoftwareGuiRenderer() { releaseFonts(); }

// ---------------------------------------------------------------- target and sizes

int SoftwareGuiRenderer::getWidth() { return screenWidth; }
int SoftwareGuiRenderer::getHeight() { return screenHeight; }
int SoftwareGuiRenderer::getFontHeight() { return curFont ? curFont->cellHeight : 8; }

// Only the pointer is kept: the pixels must outlive the drawing, and a buffer that was reallocated
// has to be set again.
void SoftwareGuiRenderer::setTarget(uint32_t* pixels, int p, int w, int h) {
  buffer = pixels;
  pitch = p;
  width = w;
  height = h;
}

void SoftwareGuiRenderer::clearTarget(uint32_t colour) {
  SW_ASSERT(150, buffer);
  for (int y = 0; y < height; ++y) {
    // The pitch is in bytes, so the row address is computed on a char pointer.
    std::fill_n((uint32_t*)((char*)buffer + (intptr_t)y * pitch), width > 0 ? width : 0, colour);
  }
}

// ---------------------------------------------------------------- primitives

void SoftwareGuiRenderer::blendRect(int x, int y, uint32_t colour, int w, int h) {
  // 64 bits: a caller's extreme values cannot wrap the clipping sums.
  long long x0 = x, y0 = y, x1 = (long long)x + w, y1 = (long long)y + h;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > width) x1 = width;
  if (y1 > height) y1 = height;
  if (x1 <= x0 || y1 <= y0) return;
  const uint32_t a = colour >> 24;
  for (long long py = y0; py < y1; ++py) {
    uint32_t* row = (uint32_t*)((char*)buffer + (intptr_t)py * pitch);
    // Opaque colours need no blending. Clearing the alpha byte gives the same result as blendPixel
    // at alpha 255.
    if (a == 255) {
      std::fill(row + x0, row + x1, colour & 0x00FFFFFFu);
    } else {
      for (long long px = x0; px < x1; ++px) row[px] = blendPixel(row[px], colour);
    }
  }
}

void SoftwareGuiRenderer::blitGlyph(int x, int y, const uint32_t* source, int stepX, int stepY, int w, int h,
                                    int repeatX, int repeatY, uint32_t colour) {
  if (repeatX < 1 || repeatY < 1 || w <= 0 || h <= 0) return;
  const char* src = (const char*)source;
  long long px = x, py = y, pw = w, ph = h;
  int startCol = 0, startRow = 0;
  // Clipping on the left can cut through a magnified texel. With x = -5 and repeatX = 3, one whole
  // texel is skipped and startCol is 2, so the next texel covers just 1 pixel before the full runs
  // of 3 begin. The top edge works the same way with startRow.
  if (px < 0) {
    startCol = (int)((-px) % repeatX);
    src += (-px) / repeatX * stepX;
    pw += px;
    px = 0;
  }
  if (px + pw > width) pw = width - px;
  if (py < 0) {
    startRow = (int)((-py) % repeatY);
    src += (-py) / repeatY * stepY;
    ph += py;
    py = 0;
  }
  if (py + ph > height) ph = height - py;
  if (pw <= 0 || ph <= 0) return;

  // Starts at the rows already clipped from the first texel row, so the source moves on after the
  // remaining ones and then every repeatY rows.
  int rowCount = startRow;
  for (long long r = 0; r < ph; ++r) {
    uint32_t* out = (uint32_t*)((char*)buffer + (intptr_t)(py + r) * pitch) + px;
    const char* s = src;
    // One texel covers repeatX pixels (fewer for the first, clipped one): modulate it once.
    long long c = 0, run = repeatX - startCol;
    while (c < pw) {
      const uint32_t texel = *(const uint32_t*)s;
      const uint32_t t = texel >> 24 ? modulateColor(texel, colour) : 0;  // most of a cell is empty
      const long long end = c + run < pw ? c + run : pw;
      const uint32_t a = t >> 24;
      if (a == 0) {
        c = end;  // nothing to blend: the pixels stay as they are
      } else if (a == 255) {
        for (; c < end; ++c) out[c] = t & 0x00FFFFFFu;
      } else {
        for (; c < end; ++c) out[c] = blendPixel(out[c], t);
      }
      s += stepX;
      run = repeatX;
    }
    if (++rowCount == repeatY) {
      rowCount = 0;
      src += stepY;
    }
  }
}

void SoftwareGuiRenderer::fillRect(float x0, float y0, float x1, float y1, unsigned colour) {
  SW_ASSERT(234, buffer);
  if (isNan(x0) || isNan(y0) || isNan(x1) || isNan(y1)) return;
  const int X0 = roundCoord(x0), Y0 = roundCoord(y0);
  // Both edges are rounded, not the size, so rectangles that share an edge meet exactly: 10.4 to
  // 20.8 covers 10 to 21, while a rounded width of 10 would leave a gap. Reversed edges give a
  // negative size and draw nothing.
  blendRect(X0, Y0, colour, roundCoord(x1) - X0, roundCoord(y1) - Y0);
}

void SoftwareGuiRenderer::frameRect(float x0, float y0, float x1, float y1, unsigned colour) {
  SW_ASSERT(247, buffer);
  if (isNan(x0) || isNan(y0) || isNan(x1) || isNan(y1)) return;
  const int X0 = roundCoord(x0), Y0 = roundCoord(y0), X1 = roundCoord(x1), Y1 = roundCoord(y1);
  const int w = X1 - X0 + 1;
  blendRect(X0, Y0, colour, w, 1);
  blendRect(X0, Y1, colour, w, 1);
  // The sides leave out the top and bottom rows, so a translucent colour is not blended twice at
  // the corners.
  blendRect(X0, Y0 + 1, colour, 1, Y1 - Y0 - 1);
  blendRect(X1, Y0 + 1, colour, 1, Y1 - Y0 - 1);
}

// ---------------------------------------------------------------- text

void SoftwareGuiRenderer::measureText(const char* text, int length, float* outW, float* outH, int scale) {
  SW_ASSERT(316, curFont);
  const int n = scale < 1 ? 0 : textLength(text, length);
  long long widest = 0, line = 0, total = 0;
  const long long lineHeight = (long long)scale * curFont->cellHeight;
  for (int i = 0; i < n; ++i) {
    const unsigned char b = (unsigned char)text[i];
    if (b == 10) {
      if (line > widest) widest = line;
      line = 0;
      total += lineHeight;
    } else {
      const SoftwareGlyph& g = curFont->glyphs[b];
      // One empty column follows each glyph, magnified too: 7 columns at scale 2 advance by 16.
      line += (long long)scale * (g.x1 - g.x0 + 1);
    }
  }
  if (line > widest) widest = line;
  // A last line counts only if it has width: "A" and "A" with a newline after it are both one line
  // high.
  if (line > 0) total += lineHeight;
  if (outW) *outW = (float)widest;
  if (outH) *outH = (float)total;
}

void SoftwareGuiRenderer::drawText(const char* text, int length, float x, float y, int hAlign, int vAlign,
                                   unsigned colour, int scale) {
  SW_ASSERT(263, buffer);
  SW_ASSERT(264, curFont);
  if (scale < 1 || isNan(x) || isNan(y)) return;
  const int n = textLength(text, length);
  float w = 0, h = 0;
  measureText(text, n, &w, &h, scale);
  // Alignment -1, 0, 1 moves the text back by none, half or all of its size: a width of 101
  // centred at 200 starts at 150. The block is aligned as a whole, so its lines share this left
  // edge.
  const long long x0 = roundCoord(x) - (long long)roundCoord(w) * (normalAlign(hAlign) + 1) / 2;
  long long penY = roundCoord(y) - (long long)roundCoord(h) * (normalAlign(vAlign) + 1) / 2;
  long long penX = x0;
  const SoftwareFont& f = *curFont;
  // Halves the alpha and leaves the colour black: 255 becomes 127.
  const uint32_t shadow = (colour >> 25) << 24;
  for (int i = 0; i < n; ++i) {
    const unsigned char b = (unsigned char)text[i];
    const SoftwareGlyph& g = f.glyphs[b];
    const long long advance = (long long)scale * (g.x1 - g.x0 + 1);
    if (b == 10) {
      penY += (long long)scale * f.cellHeight;
      penX = x0;
      continue;
    }
    // Past the far edges nothing more can show on this line; before the near edges the
    // clipped blit does nothing.
    if (b != 0 && b != 32 && penX < width && penY < height && penX > -kCoordLimit && penY > -kCoordLimit) {
      // Starts at the glyph's last stored row, its top on screen; the negative row step below then
      // walks down the glyph.
      const uint32_t* src = f.pixels.ptr() + (g.y1 - 1) * f.imageWidth + g.x0;
      const long long gw = (long long)scale * (g.x1 - g.x0), gh = (long long)scale * (g.y1 - g.y0);
      if (gw > kMaxBlit || gh > kMaxBlit) return;  // a magnification no target could hold
      // The shadow goes first so that the glyph covers it where they overlap.
      blitGlyph((int)penX + 1, (int)penY + 1, src, 4, -4 * f.imageWidth, (int)gw, (int)gh, scale, scale, shadow);
      blitGlyph((int)penX, (int)penY, src, 4, -4 * f.imageWidth, (int)gw, (int)gh, scale, scale, colour);
    }
    // Skipped glyphs advance the pen too, so text that starts left of the target comes into view
    // at the right place.
    penX += advance;
  }
}
