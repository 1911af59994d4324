#pragma once
// What the GUI toolkit draws through: rectangles and bitmap-font text in float pixels, y
// growing downwards from the top-left corner. Each program supplies one implementation (the
// game's over its text batcher, the launcher's in software).

class IGuiRenderer {
 public:
  virtual int getWidth() = 0;
  virtual int getHeight() = 0;
  // Font cell height in pixels at magnification 1.
  virtual int getFontHeight() = 0;
  // Filled with a 32-bit ARGB colour, blended by its alpha.
  virtual void fillRect(float x0, float y0, float x1, float y1, unsigned colour) = 0;
  // A one-pixel outline of the rectangle.
  virtual void frameRect(float x0, float y0, float x1, float y1, unsigned colour) = 0;
  // length -1: up to the terminating zero. hAlign/vAlign -1, 0, 1: the anchor (x, y) is the
  // left/top edge, the centre or the right/bottom edge of the text's box. scale: whole-number
  // magnification of the font.
  virtual void drawText(const char* text, int length, float x, float y, int hAlign, int vAlign,
                        unsigned colour, int scale) = 0;
  virtual void measureText(const char* text, int length, float* width, float* height, int scale) = 0;

 protected:
  // Renderers are static objects, never deleted through this interface.
  ~IGuiRenderer() = default;
};
