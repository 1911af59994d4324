// Pixel rows: a GUI rectangle from y0 to y1 covers the rows y0 ... y1 - 1 counted from the
// top, which are the rows H - y1 ... H - y0 - 1 counted from the bottom, so y' = H - y for
// both edges; fills then cover exactly the pixels the launcher's software renderer fills.
#include "gui/orvGuiRenderer.h"

#include <cmath>

#include "engine/d3d_device.h"
#include "engine/font.h"

OrvGuiRenderer orvGuiRenderer;
IGuiRenderer* guiRenderer = &orvGuiRenderer;

namespace {
// Nearest whole number, halves to even (the default rounding mode).
int px(float v) { return (int)std::nearbyint(v); }

// The GUI's spacing and scale apply only to its own text.
struct GuiFontState {
  explicit GuiFontState(int scale) {
    pushFontState();
    lineSpacing = 0;
    charSpacing = 0;
    fontScale = scale;
  }
  ~GuiFontState() { popFontState(); }
};
}  // namespace

int OrvGuiRenderer::getWidth() { return backbuf_width; }
int OrvGuiRenderer::getHeight() { return backbuf_height; }
int OrvGuiRenderer::getFontHeight() { return fontCellHeight; }

void OrvGuiRenderer::fillRect(float x0, float y0, float x1, float y1, unsigned colour) {
  const int l = px(x0), r = px(x1), t = px(y0), b = px(y1);
  if (r <= l || b <= t) return;  // the batcher's quad would draw it mirrored
  ::fillRect(l, backbuf_height - b, r, backbuf_height - t, colour);
}

void OrvGuiRenderer::frameRect(float x0, float y0, float x1, float y1, unsigned colour) {
  const int l = px(x0), r = px(x1), t = px(y0), b = px(y1);
  if (r <= l || b <= t) return;
  // The batcher's outline includes its far column and row: the last pixels inside.
  ::frameRect(l, backbuf_height - b, r - 1, backbuf_height - t - 1, colour);
}

void OrvGuiRenderer::drawText(const char* text, int length, float x, float y, int hAlign, int vAlign,
                              unsigned colour, int scale) {
  GuiFontState state(scale);
  // Top and bottom swap with the axis.
  ::drawText(text, length, px(x), backbuf_height - px(y), hAlign, -vAlign, colour);
}

void OrvGuiRenderer::measureText(const char* text, int length, float* width, float* height, int scale) {
  GuiFontState state(scale);
  int w = 0, h = 0;
  ::measureText(text, length, &w, &h);
  *width = (float)w;
  *height = (float)h;
}
