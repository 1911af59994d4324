// Measuring and arranging: automatic sizes and margins, percentages, negative margins,
// offsets, borders and hidden children.
#include <gtest/gtest.h>

#include <functional>

#include "gui/gui.h"
#include "tests/gui/recordingRenderer.h"

namespace {

// The margins default to zero, which puts the child at the near corner of the parent's content
// box.
GuiElement* child(GuiElement* parent, GuiLen w, GuiLen h, GuiLen4 margin = GuiLen4(GuiPx(0))) {
  GuiElement* e = new GuiElement;
  e->width = w;
  e->height = h;
  e->margin = margin;
  parent->addChild(e, parent->children.size());
  return e;
}

// A root filling the screen's content box exactly, so children see a known reference box.
GuiElement* fullRoot() {
  // Each percentage refers to its own axis: 100 percent of the screen's width and of its height.
  GuiElement* r = new GuiElement;
  r->width = GuiPctW(100);
  r->height = GuiPctH(100);
  return r;
}

struct ArrangeCase {
  const char* what;
  int screenW, screenH;  // 0: no screen (640 x 480, em 8)
  // Builds the tree under a new root and returns the element to check.
  std::function<GuiElement*(GuiElement* root)> build;
  char rect;  // 'p' padding rect, 'c' content rect
  GuiRect expected;  // top, left, right, bottom
};

class Arrange : public testing::TestWithParam<ArrangeCase> {};

TEST_P(Arrange, PlacesTheBox) {
  // With a screen, its constructor does the layout; without one, arrange(nullptr) falls back to
  // built-in sizes. The renderer is made in both cases but then goes unused.
  const ArrangeCase& c = GetParam();
  GuiElement* root = new GuiElement;
  GuiElement* e = c.build(root);
  RecordingGuiRenderer r(c.screenW, c.screenH, 16);
  GuiScreen* screen = nullptr;
  if (c.screenW)
    screen = new GuiScreen(&r, root, 40, 30);  // lays the tree out
  else
    root->arrange(nullptr);
  const GuiRect& got = c.rect == 'c' ? e->contentRect : e->paddingRect;
  EXPECT_FLOAT_EQ(got.top, c.expected.top) << c.what;
  EXPECT_FLOAT_EQ(got.left, c.expected.left) << c.what;
  EXPECT_FLOAT_EQ(got.right, c.expected.right) << c.what;
  EXPECT_FLOAT_EQ(got.bottom, c.expected.bottom) << c.what;
  // The screen owns the tree and frees it, so root is deleted directly only when there is no
  // screen. Doing both would free it twice.
  if (screen)
    delete screen;
  else
    delete root;
}

const GuiLen4 autoMargins{GuiAuto()};

// 40 x 30 em with automatic margins.
GuiElement* designSizedRoot(GuiElement* root) {
  // One em is 16 pixels here, so the root measures 640 x 480. On the 700 x 500 screen 60 and 20
  // pixels are left over, and the automatic margins halve them into 30 at the left and 10 at the
  // top.
  root->width = GuiEm(40);
  root->height = GuiEm(30);
  root->margin = autoMargins;
  return root;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Arrange,
    testing::Values(
        ArrangeCase{"design-sized root on its own screen fills it", 640, 480,
                    designSizedRoot,
                    'c', GuiRect(0, 0, 640, 480)},
        ArrangeCase{"design-sized root on a larger screen is centred", 700, 500,
                    designSizedRoot,
                    'c', GuiRect(10, 30, 670, 490)},
        ArrangeCase{"automatic top and bottom margins centre a fixed height", 640, 480,
                    [](GuiElement* root) {
                      // The child is 2 em = 32 pixels high, which leaves 48 - 32 = 16; each
                      // automatic margin takes 8, so it spans 8 to 40.
                      root->height = GuiPx(48);
                      root->width = GuiPx(100);
                      return child(root, GuiPx(10), GuiEm(2), GuiLen4(GuiAuto(), GuiPx(0)));
                    },
                    'p', GuiRect(8, 0, 10, 40)},
        ArrangeCase{"an automatic left margin pushes the box to the right edge", 640, 480,
                    [](GuiElement* root) {
                      root->width = GuiPx(240);
                      root->height = GuiPx(10);
                      // Only the left margin is automatic, so it takes all the free width: 240 -
                      // 32 = 208.
                      return child(root, GuiPx(32), GuiPx(5), GuiLen4(GuiPx(0), GuiAuto(), GuiPx(0), GuiPx(0)));
                    },
                    'p', GuiRect(0, 208, 240, 5)},
        ArrangeCase{"a negative right margin moves it outside its parent", 640, 480,
                    [](GuiElement* root) {
                      root->width = GuiPx(240);
                      root->height = GuiPx(10);
                      // The negative margin adds to the free width: 240 - 32 + 40 = 248, and the
                      // right edge lands at 280, 40 past the parent's.
                      return child(root, GuiPx(32), GuiPx(5),
                                   GuiLen4(GuiPx(0), GuiAuto(), GuiPx(-40), GuiPx(0)));
                    },
                    'p', GuiRect(0, 248, 280, 5)},
        ArrangeCase{"a child wider than its parent keeps its width at the near edge", 640, 480,
                    [](GuiElement* root) {
                      root->width = GuiPx(100);
                      root->height = GuiPx(100);
                      root->margin = GuiLen4(GuiPx(20));
                      // Automatic margins never go below zero. The 300 pixel child would need -100
                      // on each side, so it starts at the parent's edge, 20, and runs to 320.
                      // Vertically there is room: 20 + (100 - 10) / 2 = 65.
                      return child(root, GuiPx(300), GuiPx(10), autoMargins);
                    },
                    'p', GuiRect(65, 20, 320, 75)},
        ArrangeCase{"an automatic width takes the text; automatic margins centre it", 640, 480,
                    [](GuiElement* root) {
                      root->width = GuiPx(400);
                      root->height = GuiPx(100);
                      GuiElement* e = child(root, GuiAuto(), GuiAuto(), autoMargins);
                      e->text = "0123456789";  // 60 pixels wide, 16 high
                      // The paddings count towards the box that is centred: 60 + 20 = 80 wide,
                      // margins (400 - 80) / 2 = 160, and the content starts after the left
                      // padding at 170. Vertically (100 - 16) / 2 = 42.
                      e->padding = GuiLen4(GuiPx(0), GuiPx(10));
                      return e;
                    },
                    'c', GuiRect(42, 170, 230, 58)},
        ArrangeCase{"percentages, em borders and offsets", 640, 480,
                    [](GuiElement* root) {
                      root->width = GuiPx(200);
                      root->height = GuiPx(100);
                      GuiElement* e = child(root, GuiPctW(50), GuiPctH(50));
                      e->border = GuiLen4(GuiEm(0.125f));  // 2 px
                      // Offsets move the finished box and leave its size alone. The left edge is 2
                      // of border + 16 = 18, the top 2 + 10 percent of 100 = 12, and the size
                      // stays 100 x 50.
                      e->xOffset = GuiEm(1);
                      e->yOffset = GuiPctH(10);
                      return e;
                    },
                    'p', GuiRect(12, 18, 118, 62)},
        ArrangeCase{"an automatic padding takes the room that is left", 640, 480,
                    [](GuiElement* root) {
                      root->width = GuiPx(100);
                      root->height = GuiPx(100);
                      GuiElement* e = child(root, GuiPx(40), GuiPx(40));
                      // The content keeps its 40 pixels, so the left padding becomes 100 - 40 = 60
                      // and pushes it to 60-100.
                      e->padding = GuiLen4(GuiPx(0), GuiAuto(), GuiPx(0), GuiPx(0));
                      return e;
                    },
                    'c', GuiRect(0, 60, 100, 40)},
        ArrangeCase{"no parent and no screen: a 640 x 480 box and em 8", 0, 0,
                    [](GuiElement* root) {
                      root->width = GuiEm(10);
                      root->height = GuiPctH(50);
                      // The width is 10 * 8 = 80, centred at (640 - 80) / 2 = 280. The height is
                      // half of 480, and the automatic top margin takes the other 240, so the box
                      // rests on the bottom edge.
                      root->margin = GuiLen4(GuiAuto(), GuiAuto(), GuiAuto(), GuiPx(0));
                      return root;
                    },
                    'p', GuiRect(240, 280, 360, 480)}));

struct MeasureCase {
  const char* what;
  std::function<void(GuiElement* e)> build;
  float w, h;
};

// Measuring works without a parent box, so a percentage has to be solved from the fixed parts:
// they make up whatever share the percentages leave.
TEST(Measure, SumsLengthsAndTakesPercentagesAsSharesOfTheBox) {
  const MeasureCase cases[] = {
      {"text with paddings", [](GuiElement* e) {
         e->text = "0123456789";
         e->padding = GuiLen4(GuiPx(0), GuiPx(10));
       }, 80, 16},
      {"em margins and a pixel size", [](GuiElement* e) {
         e->width = GuiPx(10);
         e->height = GuiPx(4);
         // The em margins add 16 on each side: 10 + 32 = 42 across and 4 + 32 = 36 down.
         e->margin = GuiLen4(GuiEm(1));
       }, 42, 36},
      {"a percent margin is a share of the measured box", [](GuiElement* e) {
         e->width = GuiPx(20);
         e->height = GuiPx(20);
         // Two margins of 25 percent leave half of the box for the 20 pixels, so the total is 20 /
         // (1 - 0.5) = 40.
         e->margin = GuiLen4(GuiPctH(25), GuiPctW(25));
       }, 40, 40},
      {"percentages of 100 or more are ignored", [](GuiElement* e) {
         // A share of 100 percent would leave no room for the fixed parts, so it counts as nothing
         // and only the margins, 3 + 3, remain.
         e->width = GuiPctW(100);
         e->height = GuiPx(5);
         e->margin = GuiLen4(GuiPx(0), GuiPx(3));
       }, 6, 5},
      {"percent of the other axis adds nothing", [](GuiElement* e) {
         e->width = GuiPctH(50);
         e->height = GuiPctW(50);
         e->padding = GuiLen4(GuiPx(1));
       }, 2, 2},
      {"a hidden child still widens an automatic size", [](GuiElement* e) {
         GuiElement* c = child(e, GuiPx(30), GuiPx(12), GuiLen4(GuiPx(1)));
         c->setHidden(true);
         // Children overlap, so each axis takes the largest child and not the sum: max(30 + 2, 10)
         // = 32 wide and max(12 + 2, 40) = 40 high.
         child(e, GuiPx(10), GuiPx(40));
       }, 32, 40},
  };
  RecordingGuiRenderer r(640, 480, 16);
  // The screen has no root; it only supplies the font and em sizes for measuring.
  GuiScreen screen(&r, nullptr, 40, 30);
  for (const MeasureCase& c : cases) {
    GuiElement e;
    c.build(&e);
    // No case expects -1, so an output that measure() failed to write would show up.
    float w = -1, h = -1;
    e.measure(&screen, &w, &h);
    EXPECT_FLOAT_EQ(w, c.w) << c.what;
    EXPECT_FLOAT_EQ(h, c.h) << c.what;
  }
}

// Results go only into the rectangles. If layout replaced an automatic length by its computed
// pixels, a later layout at another size could not work it out again.
TEST(Measure, LayoutNeverChangesTheLengthFields) {
  RecordingGuiRenderer r(640, 480, 16);
  GuiElement* root = fullRoot();
  GuiElement* e = child(root, GuiAuto(), GuiPx(5), GuiLen4(GuiAuto()));
  e->text = "abc";
  GuiScreen screen(&r, root, 40, 30);
  EXPECT_TRUE(e->width.isAuto());
  EXPECT_TRUE(e->margin.left.isAuto());
  EXPECT_TRUE(e->margin.bottom.isAuto());
  EXPECT_FLOAT_EQ(e->paddingRect.left, 311);  // (640 - 18) / 2
}

TEST(MeasureDeath, UnknownModeIsFatalInMeasure) {
  GuiElement e;
  // The second argument is the mode, and 9 is not a known one. No screen is needed to reach the
  // check.
  e.margin.left = GuiLen(1, 9);
  float w, h;
  EXPECT_EXIT(e.measure(nullptr, &w, &h), testing::ExitedWithCode(100),
              "layout\\(77\\): failed ASSERT\\(!\"unknown GuiLen mode\"\\)");
}

}  // namespace
