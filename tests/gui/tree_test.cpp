// Lengths, the element tree and the screen's scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui.h"
#include "tests/gui/recordingRenderer.h"

namespace {

// The rows below fill this struct by position, and em, width, height and autoValue go to eval in
// the same order. Swapping two of these floats still compiles, so keep the order when adding a
// field.
struct LenCase {
  GuiLen len;
  float em, width, height, autoValue, expected;
};

// The expected values compare exactly, so the inputs are chosen to give floats without rounding:
// 50 percent of width 200 is 100, 50 percent of height 100 is 50, and -0.125 em of 24 is -3.
TEST(GuiLen, EvaluatesEachMode) {
  const LenCase cases[] = {
      {GuiPctW(50), 16, 200, 100, 0, 100},
      {GuiPctH(50), 16, 200, 100, 0, 50},
      {GuiEm(2), 16, 0, 0, 0, 32},
      {GuiEm(-0.125f), 24, 0, 0, 0, -3},
      {GuiPx(7.5f), 16, 200, 100, 3, 7.5f},
      {GuiLen(7, GUILEN_AUTO), 16, 200, 100, 3, 3},  // the value of an automatic length is ignored
      {GuiLen(), 16, 200, 100, -4, -4},
  };
  for (const LenCase& c : cases)
    EXPECT_EQ(c.len.eval(c.em, c.width, c.height, c.autoValue), c.expected) << "mode " << c.len.mode;
  // Four different results, 1, 8, 10 and 5, show a swapped side at once. They also fix the
  // argument order as top, left, right, bottom.
  GuiRect r = GuiLen4(GuiPx(1), GuiEm(1), GuiPctW(10), GuiPctH(10)).eval(8, 100, 50, 0);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.left, 8);
  // Ten percent has no exact binary value, so the two percentage sides are compared with a
  // tolerance while the pixel and em sides are exact.
  EXPECT_FLOAT_EQ(r.right, 10);
  EXPECT_FLOAT_EQ(r.bottom, 5);
}

// EXPECT_EXIT runs the statement in a child process, so the fatal exit with code 100 does not end
// the test run. The pattern is a regular expression, hence the escaped brackets.
TEST(GuiLenDeath, UnknownModeIsFatal) {
  EXPECT_EXIT(GuiLen(1, 5).eval(8, 1, 1, 0), testing::ExitedWithCode(100),
              "gui\\(100\\): failed ASSERT\\(!\"unknown GuiLen mode\"\\)");
}

struct ScaleCase {
  int width, height, font, designW, designH, scale;
};

// A design cell is one font height square, so the ratio is the screen size over design size times
// font. For 1000 x 500 with font 8 and 40 x 30 cells that is 1000/320 = 3.1 and 500/240 = 2.08,
// and the smaller, rounded down, gives 2. Screens below the design size, even 0 x 0, still get 1.
TEST(GuiScreen, ScaleIsTheSmallerWholeRatioAndAtLeastOne) {
  const ScaleCase cases[] = {
      {640, 480, 16, 40, 30, 1},  {640, 480, 8, 40, 30, 2},   {1000, 500, 8, 40, 30, 2},
      {1280, 720, 8, 50, 30, 3},  {1920, 1080, 16, 50, 30, 2}, {100, 50, 16, 40, 30, 1},
      {0, 0, 16, 50, 30, 1},
  };
  for (const ScaleCase& c : cases) {
    RecordingGuiRenderer r(c.width, c.height, c.font);
    GuiScreen s(&r, nullptr, c.designW, c.designH);
    EXPECT_EQ(s.scale, c.scale) << c.width << "x" << c.height << " font " << c.font;
    EXPECT_EQ(s.getEmSize(), (float)(c.font * c.scale));
  }
  // A new size takes effect at the next updateScale, with a new layout of the root.
  RecordingGuiRenderer r(640, 480, 8);
  // The constructor already lays the root out: 640/320 and 480/240 both give scale 2, an em is 16
  // pixels, and 10 em are 160. After the resize to 1280 x 960 the scale is 4 and the same 10 em
  // are 320.
  GuiElement* root = new GuiElement;
  root->width = GuiEm(10);
  GuiScreen s(&r, root, 40, 30);
  EXPECT_EQ(root->paddingRect.width(), 160);
  r.width = 1280;
  r.height = 960;
  s.updateScale();
  EXPECT_EQ(s.scale, 4);
  EXPECT_EQ(root->paddingRect.width(), 320);
}

// Both design sizes and the font height are divisors of the scale, so a zero in one of them must
// stop at an assertion before the division. The font height has an assertion of its own.
TEST(GuiScreenDeath, DesignSizeOfZeroCellsIsFatal) {
  RecordingGuiRenderer r;
  EXPECT_EXIT(GuiScreen(&r, nullptr, 0, 30), testing::ExitedWithCode(100),
              "failed ASSERT\\(designWidth>0 && designHeight>0\\)");
  EXPECT_EXIT(GuiScreen(&r, nullptr, 50, 0), testing::ExitedWithCode(100),
              "failed ASSERT\\(designWidth>0 && designHeight>0\\)");
  r.fontHeight = 0;
  EXPECT_EXIT(GuiScreen(&r, nullptr, 50, 30), testing::ExitedWithCode(100), "failed ASSERT\\(h>0\\)");
}

// The element is on the heap and belongs to the caller until addChild hands it to a parent, whose
// destruction deletes it too. An element taken out of the tree must be deleted by the test.
GuiElement* named(const char* n) {
  GuiElement* e = new GuiElement;
  e->name = n;
  return e;
}

// Joins the names of the direct children without a separator, so one-letter names make the order
// readable as a single string.
std::string order(const GuiElement& e) {
  std::string s;
  for (int i = 0; i < e.children.size(); ++i) s += (const char*)e.children[i]->name;
  return s;
}

// Index -1 inserts before the current last child and does not append: a alone, then b before a
// gives "ba", then c before a gives "bca".
TEST(GuiElement, AddChildInsertsAtTheIndexWithMinusOneBeforeTheLast) {
  GuiElement p;
  GuiElement* a = named("a");
  GuiElement* b = named("b");
  GuiElement* c = named("c");
  p.addChild(a, -1);
  p.addChild(b, -1);
  p.addChild(c, -1);
  EXPECT_EQ(order(p), "bca");
  EXPECT_EQ(c->parent, &p);

  GuiElement* d = named("d");
  p.addChild(d, p.children.size());  // the count appends
  p.addChild(named("e"), -100);      // clamped to the front
  p.addChild(named("f"), 100);       // clamped to the end
  EXPECT_EQ(order(p), "ebcadf");

  // The element leaves its old place before it is inserted again: "ebcadf" without a is "ebcdf",
  // and a at index 0 makes "aebcdf".
  p.addChild(a, 0);  // moving within the same parent leaves no duplicate
  EXPECT_EQ(order(p), "aebcdf");

  GuiElement q;
  q.addChild(b, 0);  // moving to another parent
  EXPECT_EQ(order(p), "aecdf");
  EXPECT_EQ(b->parent, &q);
  p.addChild(nullptr, 0);
  EXPECT_EQ(p.children.size(), 5);

  // Once out of q, b is no longer deleted by q's destructor, so the test deletes it itself at the
  // end. The elements still in p go with p.
  b->removeFromParent();
  EXPECT_EQ(b->parent, nullptr);
  EXPECT_TRUE(q.children.empty());
  b->removeFromParent();  // no parent: nothing
  delete b;
}

// An element counts as its own ancestor, so adding mid to itself fails as well. The failed calls
// happen in child processes, so the tree here stays whole and deleting root frees the three
// elements.
TEST(GuiElementDeath, AddingAnAncestorIsFatalInsteadOfACycle) {
  GuiElement* root = named("root");
  GuiElement* mid = named("mid");
  GuiElement* leaf = named("leaf");
  root->addChild(mid, -1);
  mid->addChild(leaf, -1);
  EXPECT_EXIT(leaf->addChild(root, -1), testing::ExitedWithCode(100), "failed ASSERT\\(!cycle\\)");
  EXPECT_EXIT(mid->addChild(mid, -1), testing::ExitedWithCode(100), "failed ASSERT\\(!cycle\\)");
  delete root;
}

// The search order here is x, a, the inner x, b, t. Names and ids are repeated on purpose, so the
// result shows which match comes first: the root finds itself by "x", while a search started at a
// finds the inner one.
TEST(GuiElement, FindSearchesInPreOrderFromTheElementItself) {
  GuiElement* root = named("x");
  GuiElement* a = named("a");
  GuiElement* a1 = named("x");
  GuiElement* b = named("b");
  GuiElement* b1 = named("t");
  root->addChild(a, 0);
  a->addChild(a1, 0);
  root->addChild(b, 1);
  b->addChild(b1, 0);
  a1->id = 7;
  b->id = 7;
  b1->id = 9;
  EXPECT_EQ(root->findByName("x"), root);
  EXPECT_EQ(a->findByName("x"), a1);
  EXPECT_EQ(root->findByName("t"), b1);
  EXPECT_EQ(root->findByName("X"), nullptr);  // case-sensitive
  EXPECT_EQ(root->findByName(""), nullptr);
  EXPECT_EQ(root->findByName(nullptr), nullptr);
  EXPECT_EQ(root->findById(7), a1);  // a's subtree comes before b
  EXPECT_EQ(root->findById(9), b1);
  EXPECT_EQ(root->findById(0), nullptr);  // although every other element has id 0
  delete root;
}

// Logs every event it sees and counts its detachments.
struct LogHandler : GuiEventHandler {
  std::vector<std::string>* log;
  // The default mask of -1 has all bits set, so a handler made without a mask asks for all event
  // types.
  explicit LogHandler(std::vector<std::string>* l, int mask = -1) : GuiEventHandler(mask), log(l) {}
  int handleEvent(GuiEvent* e, GuiElement* el, int) override {
    log->push_back(std::string(el->name) + ":" + std::to_string(e->type));
    return 0;
  }
  // Attaching and detaching are logged whatever the mask is, so a handler that asks for a single
  // event type still records them.
  void onAttach(GuiElement* el) override { log->push_back(std::string("attach ") + (const char*)el->name); }
  void onDetach(GuiElement* el) override { log->push_back(std::string("detach ") + (const char*)el->name); }
};

TEST(GuiElement, HidingBroadcastsOnceIntoTheSubtree) {
  std::vector<std::string> log;
  LogHandler h(&log, GUIEV_VISIBILITY);
  GuiElement* p = named("p");
  GuiElement* c = named("c");
  GuiElement* g = named("g");
  p->addChild(c, -1);
  c->addChild(g, -1);
  for (GuiElement* e : {p, c, g}) e->addHandler(&h, -1);
  // Drops the three attach lines, so the comparison below sees nothing but the visibility events.
  log.clear();
  c->setHidden(true);
  // Hiding an element that is already hidden changes nothing and sends no second event. The
  // handler sits on p as well, so its absence from the log shows that the broadcast starts at c
  // and goes down.
  c->setHidden(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c:1024", "g:1024"}));
  EXPECT_TRUE(p->isVisible());
  EXPECT_FALSE(c->isVisible());
  // Visibility depends on the ancestors while the hidden flag belongs to the element: g is
  // invisible because c is hidden, yet its own flag stays clear.
  EXPECT_FALSE(g->isVisible());
  EXPECT_FALSE(g->isHidden());
  c->setHidden(false);
  EXPECT_TRUE(g->isVisible());
  EXPECT_EQ(log.size(), 4u);
  log.clear();
  delete p;
  // Children are destroyed last first, each detaching its own handlers.
  EXPECT_EQ(log, (std::vector<std::string>{"detach g", "detach c", "detach p"}));
}

// Index -1 follows the same rule as for children, which gives b, c, a. The element's mask is the
// union of its handlers' masks and must shrink again when one leaves. The null handler and the
// second removal of c leave no trace in the log.
TEST(GuiElement, HandlersAreInsertedLikeChildrenAndTheMaskFollowsThem) {
  std::vector<std::string> log;
  LogHandler a(&log, GUIEV_KEY), b(&log, GUIEV_MOVE), c(&log, GUIEV_WHEEL);
  GuiElement* e = named("e");
  e->addHandler(&a, -1);
  e->addHandler(&b, -1);
  e->addHandler(&c, -1);
  e->addHandler(nullptr, -1);
  ASSERT_EQ(e->handlers.size(), 3);
  EXPECT_EQ(e->handlers[0], &b);
  EXPECT_EQ(e->handlers[1], &c);
  EXPECT_EQ(e->handlers[2], &a);
  EXPECT_EQ(e->eventMask, GUIEV_KEY | GUIEV_MOVE | GUIEV_WHEEL);
  e->removeHandler(&c);
  EXPECT_EQ(e->eventMask, GUIEV_KEY | GUIEV_MOVE);
  e->removeHandler(&c);  // not attached: nothing
  e->removeHandler(&b);
  e->removeHandler(&a);
  EXPECT_EQ(e->eventMask, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"attach e", "attach e", "attach e", "detach e", "detach e",
                                           "detach e"}));
  e->addHandler(&a, 0);
  log.clear();
  delete e;
  EXPECT_EQ(log, (std::vector<std::string>{"detach e"}));
}

}  // namespace
