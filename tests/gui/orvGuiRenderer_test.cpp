// The game's GUI renderer on a real device with the game's font: GUI rectangles cover exactly
// their pixels counted from the top, empty ones draw nothing, text anchors follow the GUI's
// top-down alignment, and the GUI's font settings do not leak.
#include "gui/orvGuiRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/font.h"
#include "tests/engine/draw_test_support.h"

namespace {

using drawtest::kH;
using drawtest::kW;
constexpr uint32_t kBg = drawtest::kTextBg;

class OrvGui : public drawtest::FontDrawTest {
 protected:
  // Pixels counted from the top that are not background.
  struct Box {
    int left = kW, top = kH, right = -1, bottom = -1;  // inclusive
  };
  static Box drawnBox(const drawtest::Picture& p) {
    Box b;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if ((p.at(x, kH - 1 - y) & 0xffffff) == (kBg & 0xffffff)) continue;
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
    return b;
  }
};

TEST_F(OrvGui, FillsCoverTheirPixelsFromTheTopAndEmptyOnesNothing) {
  struct Case {
    float x0, y0, x1, y1;
    int left, top, right, bottom;  // inclusive pixels from the top; right < left: nothing
  };
  const Case cases[] = {
      {0, 0, 10, 10, 0, 0, 9, 9},
      {10.4f, 20.6f, 30.5f, 40.5f, 10, 21, 29, 39},  // halves round to even
      {300, 230, 320, 240, 300, 230, 319, 239},       // the bottom-right corner
      {50, 50, 50, 80, 0, 0, -1, -1},                 // no width
      {60, 80, 50, 90, 0, 0, -1, -1},                 // x1 < x0 would be drawn mirrored
      {60, 90, 70, 80, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    clear_color(kBg);
    beginText();
    orvGuiRenderer.fillRect(c.x0, c.y0, c.x1, c.y1, 0xffff0000);
    endText();
    const Box b = drawnBox(drawtest::readBackBuffer());
    if (c.right < c.left) {
      EXPECT_LT(b.right, b.left) << c.x0 << "," << c.y0 << " draws something";
      continue;
    }
    EXPECT_EQ(b.left, c.left) << c.x0 << "," << c.y0;
    EXPECT_EQ(b.top, c.top) << c.x0 << "," << c.y0;
    EXPECT_EQ(b.right, c.right) << c.x0 << "," << c.y0;
    EXPECT_EQ(b.bottom, c.bottom) << c.x0 << "," << c.y0;
  }
  // The outline lies on the fill's outermost pixels.
  clear_color(kBg);
  beginText();
  orvGuiRenderer.frameRect(100, 100, 110, 105, 0xff00ff00);
  endText();
  const drawtest::Picture p = drawtest::readBackBuffer();
  const Box b = drawnBox(p);
  EXPECT_EQ(b.left, 100);
  EXPECT_EQ(b.top, 100);
  EXPECT_EQ(b.right, 109);
  EXPECT_EQ(b.bottom, 104);
  EXPECT_EQ(p.at(105, kH - 1 - 102) & 0xffffff, kBg & 0xffffff);  // hollow
}

TEST_F(OrvGui, TextHangsBelowStandsOnOrEndsAtItsAnchorAndKeepsTheFontState) {
  struct Case {
    int hAlign, vAlign;
    float x, y;
  };
  const Case cases[] = {{-1, -1, 40, 50}, {1, 1, 200, 120}, {0, 0, 160, 120}};
  lineSpacing = 5;
  charSpacing = 3;
  fontScale = 1;
  float w = 0, h = 0;
  orvGuiRenderer.measureText("HUD", -1, &w, &h, 2);
  EXPECT_EQ(lineSpacing, 5);
  EXPECT_EQ(charSpacing, 3);
  EXPECT_EQ(fontScale, 1);
  EXPECT_EQ(h, 32.0f);  // 16-texel cells at magnification 2
  float w1 = 0, h1 = 0;
  orvGuiRenderer.measureText("HUD", -1, &w1, &h1, 1);
  EXPECT_EQ(w, 2 * w1);  // no spacing of the caller's
  for (const Case& c : cases) {
    clear_color(kBg);
    beginText();
    orvGuiRenderer.drawText("HUD", -1, c.x, c.y, c.hAlign, c.vAlign, 0xffffffff, 2);
    endText();
    EXPECT_EQ(lineSpacing, 5);
    EXPECT_EQ(fontScale, 1);
    const Box b = drawnBox(drawtest::readBackBuffer());
    // The text box (w x h) lies at the anchor; glyph pixels and their shadow one pixel to the
    // right and down stay inside it.
    const float left = c.hAlign < 0 ? c.x : c.hAlign > 0 ? c.x - w : c.x - w / 2;
    const float top = c.vAlign < 0 ? c.y : c.vAlign > 0 ? c.y - h : c.y - h / 2;
    ASSERT_LE(b.left, b.right) << "nothing drawn at " << c.x << "," << c.y;
    EXPECT_GE(b.left, left);
    EXPECT_LE(b.right, left + w);
    EXPECT_GE(b.top, top);
    EXPECT_LE(b.bottom, top + h);
    // Capitals fill the cell's upper part: the text does not sit a pixel below its box.
    EXPECT_LE(b.top, top + 8);
  }
}

TEST_F(OrvGui, ReportsTheBackBufferAndTheFontCell) {
  EXPECT_EQ(orvGuiRenderer.getWidth(), kW);
  EXPECT_EQ(orvGuiRenderer.getHeight(), kH);
  EXPECT_EQ(orvGuiRenderer.getFontHeight(), 16);
  EXPECT_EQ(guiRenderer, &orvGuiRenderer);
}

}  // namespace
