#pragma once
// The game's GUI renderer: the toolkit's top-down float pixels onto the text and rectangle
// batcher's bottom-up whole pixels. Draw only inside the frame's text batch.
#include "gui/guiRenderer.h"

class OrvGuiRenderer final : public IGuiRenderer {
 public:
  int getWidth() override;
  int getHeight() override;
  int getFontHeight() override;
  // Empty rectangles (x1 <= x0 or y1 <= y0 once rounded) draw nothing.
  void fillRect(float x0, float y0, float x1, float y1, unsigned colour) override;
  void frameRect(float x0, float y0, float x1, float y1, unsigned colour) override;
  void drawText(const char* text, int length, float x, float y, int hAlign, int vAlign, unsigned colour,
                int scale) override;
  void measureText(const char* text, int length, float* width, float* height, int scale) override;
};

extern OrvGuiRenderer orvGuiRenderer;
// What the HUD draws through: orvGuiRenderer.
extern IGuiRenderer* guiRenderer;
