// Element drawing through the renderer interface.
#include <gtest/gtest.h>

#include "gui/gui.h"
#include "tests/gui/recordingRenderer.h"

namespace {

// Positions come from margins alone, measured from the parent's content box. GuiLen4 takes top,
// left, right, bottom, so y is passed before x.
GuiElement* box(GuiElement* parent, float x, float y, float w, float h) {
  GuiElement* e = new GuiElement;
  e->width = GuiPx(w);
  e->height = GuiPx(h);
  e->margin = GuiLen4(GuiPx(y), GuiPx(x), GuiPx(0), GuiPx(0));
  parent->addChild(e, parent->children.size());
  return e;
}

void expectFill(const GuiDrawCall& c, float x0, float y0, float x1, float y1, unsigned colour) {
  EXPECT_EQ(c.kind, 'f');
  EXPECT_FLOAT_EQ(c.x0, x0);
  EXPECT_FLOAT_EQ(c.y0, y0);
  EXPECT_FLOAT_EQ(c.x1, x1);
  EXPECT_FLOAT_EQ(c.y1, y1);
  EXPECT_EQ(c.colour, colour);
}

TEST(Draw, BackgroundThenBorderStripsThenTextThenChildren) {
  RecordingGuiRenderer r(640, 480, 16);
  GuiElement* root = new GuiElement;
  root->borderColors = GuiColor4(0);
  GuiElement* e = box(root, 8, 8, 10, 10);  // padding box 10-20 by 10-20 inside borders of 2
  e->border = GuiLen4(GuiPx(2));
  e->margin = GuiLen4(GuiPx(8), GuiPx(8), GuiPx(0), GuiPx(0));
  e->bgColor = 0x11223344;
  e->borderColors = GuiColor4(1, 2, 3, 4);
  e->text = "ab";
  GuiElement* later = box(e, 0, 0, 1, 1);
  later->bgColor = 5;
  // The screen lays the tree out and owns root from here on, so the test has no delete of its own.
  GuiScreen s(&r, root, 40, 30);
  s.render();
  // One background fill, four border strips, one text and the child's fill. The root adds nothing,
  // since its border colours are zero.
  ASSERT_EQ(r.calls.size(), 7u);
  expectFill(r.calls[0], 10, 10, 20, 20, 0x11223344);
  // Top takes the top-left corner, left the bottom-left, right the top-right, bottom the
  // bottom-right: the ring 8-22 is covered once.
  expectFill(r.calls[1], 8, 8, 20, 10, 1);
  expectFill(r.calls[2], 8, 10, 10, 22, 2);
  expectFill(r.calls[3], 20, 8, 22, 20, 3);
  expectFill(r.calls[4], 10, 20, 22, 22, 4);
  EXPECT_EQ(r.calls[5].kind, 't');
  // The alignment is left at its default, which anchors the text at the centre of the 10-20 box.
  EXPECT_FLOAT_EQ(r.calls[5].x0, 15);
  EXPECT_FLOAT_EQ(r.calls[5].y0, 15);
  // The child's zero margins count from the inside of e's border, so it starts at 10 and not at 8.
  expectFill(r.calls[6], 10, 10, 11, 11, 5);
}

TEST(Draw, ColoursOfZeroAndHiddenSubtreesDrawNothing) {
  RecordingGuiRenderer r(640, 480, 16);
  GuiElement* root = new GuiElement;
  // The border has a real width, so only its zero colours can keep the strips from being drawn.
  root->border = GuiLen4(GuiPx(3));
  root->borderColors = GuiColor4(0, 0, 0, 0);
  root->text = "silent";
  root->textColor = 0;
  GuiElement* shown = box(root, 0, 0, 4, 4);
  shown->bgColor = 9;
  GuiElement* hidden = box(root, 0, 0, 4, 4);
  hidden->bgColor = 7;
  // Both hidden boxes have a colour; if either were drawn, the call count below would exceed one.
  box(hidden, 0, 0, 2, 2)->bgColor = 8;
  hidden->setHidden(true);
  GuiScreen s(&r, root, 40, 30);
  s.render();
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].colour, 9u);
}

TEST(Draw, TextAnchorsFollowTheAlignmentAndTheScale) {
  struct Case {
    int hAlign, vAlign;
    float x, y;
    int passedH, passedV;
  };
  // Content box 100-300 by 50-150; values other than -1 and 1 are the centre.
  const Case cases[] = {
      {-1, -1, 100, 50, -1, -1}, {1, 1, 300, 150, 1, 1}, {0, 0, 200, 100, 0, 0},
      {2, -2, 200, 100, 0, 0},   {-1, 1, 100, 150, -1, 1}, {127, -128, 200, 100, 0, 0},
  };
  for (const Case& c : cases) {
    // The scale comes from 1200 / (50 * 8) = 3 and 720 / (30 * 8) = 3.
    RecordingGuiRenderer r(1200, 720, 8);  // scale 3 with 50 x 30 cells
    GuiElement* root = new GuiElement;
    GuiElement* e = box(root, 100, 50, 200, 100);
    e->text = "x";
    e->textScale = 2;
    // The fields are int8_t, so the 127 and -128 cases are the ends of their range.
    e->hAlign = (int8_t)c.hAlign;
    e->vAlign = (int8_t)c.vAlign;
    e->textColor = 0xff00ff00;
    GuiScreen s(&r, root, 50, 30);
    ASSERT_EQ(s.scale, 3);
    s.render();
    ASSERT_EQ(r.calls.size(), 1u);
    const GuiDrawCall& t = r.calls[0];
    EXPECT_FLOAT_EQ(t.x0, c.x) << c.hAlign << "," << c.vAlign;
    EXPECT_FLOAT_EQ(t.y0, c.y) << c.hAlign << "," << c.vAlign;
    EXPECT_EQ(t.hAlign, c.passedH);
    EXPECT_EQ(t.vAlign, c.passedV);
    // The renderer gets one combined magnification: textScale 2 times screen scale 3.
    EXPECT_EQ(t.scale, 6);
    EXPECT_EQ(t.colour, 0xff00ff00u);
    EXPECT_EQ(t.text, "x");
  }
  // Measuring uses the same magnification: 6 pixels a character times 6.
  RecordingGuiRenderer r(640, 480, 8);
  GuiElement* root = new GuiElement;
  root->text = "ab";
  root->textScale = 3;
  GuiScreen s(&r, root, 40, 30);  // scale 2
  float w, h;
  // Magnification is 3 * 2 = 6, so two characters give 2 * 6 * 6 = 72 across and the 8 pixel font
  // gives 8 * 6 = 48 down.
  root->measure(&s, &w, &h);
  EXPECT_FLOAT_EQ(w, 72);
  EXPECT_FLOAT_EQ(h, 48);
}

}  // namespace
