#pragma once
// A GUI renderer that draws nothing and records every call, with a fixed font: each
// character is 6 x fontHeight pixels at magnification 1.
#include <cstring>
#include <string>
#include <vector>

#include "gui/guiRenderer.h"

struct GuiDrawCall {
  char kind;  // 'f' fill, 'o' outline, 't' text
  float x0, y0, x1, y1;  // text: the anchor in x0, y0
  unsigned colour;
  std::string text;
  int hAlign, vAlign, scale;
};

class RecordingGuiRenderer : public IGuiRenderer {
 public:
  int width = 640, height = 480, fontHeight = 16;
  std::vector<GuiDrawCall> calls;

  RecordingGuiRenderer() = default;
  RecordingGuiRenderer(int w, int h, int font) : width(w), height(h), fontHeight(font) {}

  int getWidth() override { return width; }
  int getHeight() override { return height; }
  int getFontHeight() override { return fontHeight; }
  void fillRect(float x0, float y0, float x1, float y1, unsigned c) override {
    calls.push_back({'f', x0, y0, x1, y1, c, {}, 0, 0, 0});
  }
  void frameRect(float x0, float y0, float x1, float y1, unsigned c) override {
    calls.push_back({'o', x0, y0, x1, y1, c, {}, 0, 0, 0});
  }
  void drawText(const char* text, int length, float x, float y, int h, int v, unsigned c,
                int scale) override {
    calls.push_back({'t', x, y, 0, 0, c, std::string(text, length < 0 ? strlen(text) : (size_t)length), h, v, scale});
  }
  void measureText(const char* text, int length, float* w, float* h, int scale) override {
    const size_t n = length < 0 ? strlen(text) : (size_t)length;
    *w = (float)(n * 6 * scale);
    *h = n ? (float)(fontHeight * scale) : 0.0f;
  }

  // The texts drawn, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const GuiDrawCall& c : calls)
      if (c.kind == 't') t.push_back(c.text);
    return t;
  }
};
