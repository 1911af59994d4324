#pragma once
// The launcher's GUI renderer: rectangles and bitmap-font glyphs blended in software into a
// caller-given buffer of 32-bit pixels 0xAARRGGBB (top-down rows, any pitch), with integer
// arithmetic only. The font is a 16 x 16 grid of glyphs in a 32-bit TGA, shapes in alpha.
#include <cstdint>

#include "cont/DynArray.h"
#include "gui/guiRenderer.h"

// One glyph per byte value: columns x0 .. x1 - 1 and rows y0 .. y1 - 1 of the image, rows
// counted in the file's order (bottom row first), so a glyph's top row on screen is y1 - 1.
struct SoftwareGlyph {
  int32_t x0, y0, x1, y1;
};

struct SoftwareFont {
  SoftwareGlyph glyphs[256];
  int32_t cellHeight = 0;     // image height / 16
  DynArray<uint32_t> pixels;  // the image rows as stored in the file
  int32_t imageWidth = 0, imageHeight = 0;

  // Glyph boxes from the alpha of the 16 x 16 cells. False (and nothing changed) when the
  // size is not a whole grid.
  bool buildGlyphs();
};

class ISoftwareGuiRenderer : public IGuiRenderer {
 public:
  // Fatal when the file cannot be read or is not a 16 x 16 grid. The renderer owns the font.
  virtual SoftwareFont* loadFont(const char* fileName) = 0;
  virtual void setFont(SoftwareFont* font) = 0;
  // pitch: bytes from one row to the next.
  virtual void setTarget(uint32_t* pixels, int pitch, int width, int height) = 0;
  // Every target pixel becomes colour (no blending).
  virtual void clearTarget(uint32_t colour) = 0;

 protected:
  ~ISoftwareGuiRenderer() = default;
};

class SoftwareGuiRenderer final : public ISoftwareGuiRenderer {
 public:
  uint32_t* buffer = nullptr;
  int32_t pitch = 0;
  int32_t width = 0, height = 0;
  DynArray<SoftwareFont*> fonts;  // owned
  SoftwareFont* curFont = nullptr;

  SoftwareGuiRenderer() = default;
  SoftwareGuiRenderer(const SoftwareGuiRenderer&) = delete;
  SoftwareGuiRenderer& operator=(const SoftwareGuiRenderer&) = delete;
  ~SoftwareGuiRenderer();

  // The launcher's screen size (screenWidth x screenHeight), not the target's.
  int getWidth() override;
  int getHeight() override;
  int getFontHeight() override;  // 8 without a font
  // Corners rounded to whole pixels (halves to even); right and bottom edges outside.
  void fillRect(float x0, float y0, float x1, float y1, unsigned colour) override;
  // The outline includes the right column and the bottom row.
  void frameRect(float x0, float y0, float x1, float y1, unsigned colour) override;
  // Each glyph with a black shadow of half the colour's alpha one pixel down and right.
  // A scale below 1 draws and measures nothing.
  void drawText(const char* text, int length, float x, float y, int hAlign, int vAlign, unsigned colour,
                int scale) override;
  void measureText(const char* text, int length, float* width, float* height, int scale) override;

  SoftwareFont* loadFont(const char* fileName) override;
  void setFont(SoftwareFont* font) override { curFont = font; }
  void setTarget(uint32_t* pixels, int pitch, int width, int height) override;
  void clearTarget(uint32_t colour) override;

  // Clipped to the target.
  void blendRect(int x, int y, uint32_t colour, int w, int h);
  // A source image magnified by whole numbers: each texel covers repeatX x repeatY pixels;
  // the steps are in bytes and may be negative. Each pixel blends the texel modulated by colour.
  void blitGlyph(int x, int y, const uint32_t* source, int stepX, int stepY, int w, int h, int repeatX,
                 int repeatY, uint32_t colour);
  void releaseFonts();
};

// colour over pixel by the colour's alpha, each channel rounded exactly
// (d + a (c - d) / 255 to the nearest); the result's alpha byte is 0.
inline uint32_t blendPixel(uint32_t d, uint32_t c) {
  const uint32_t a = c >> 24;
  const uint32_t drb = d & 0x00FF00FFu, dg = d & 0x0000FF00u;
  // 255 d + a (c - d) per channel, exact in wrapping arithmetic: every lane's true value fits.
  uint32_t rb = (drb << 8) - drb + a * ((c & 0x00FF00FFu) - drb) + 0x00800080u;
  uint32_t g = (dg << 8) - dg + a * ((c & 0x0000FF00u) - dg) + 0x00008000u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  g = ((g + ((g >> 8) & 0x0000FF00u)) >> 8) & 0x0000FF00u;
  return rb | g;
}

// Each byte t * (c + 1) >> 8: a white opaque texel takes the colour exactly.
inline uint32_t modulateColor(uint32_t t, uint32_t c) {
  auto byte = [&](int s) { return ((((t >> s) & 0xFFu) * (((c >> s) & 0xFFu) + 1)) >> 8) << s; };
  return byte(0) | byte(8) | byte(16) | byte(24);
}

extern SoftwareGuiRenderer softwareGuiRenderer;
extern IGuiRenderer* guiRenderer;
