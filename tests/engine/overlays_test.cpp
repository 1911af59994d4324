// The statistics overlay's figures and bars for scripted rings, the error bar on llvmpipe and the
// debug text list.
#include "engine/overlays.h"

#include <string>

#include "engine/errorMessage.h"
#include "engine/font.h"
#include "tests/engine/draw_test_support.h"

using namespace drawtest;

namespace {

std::vector<const OverlayItem*> texts(const OverlayItems& items) {
  std::vector<const OverlayItem*> out;
  for (int i = 0; i < items.size(); ++i)
    if (items[i].text[0]) out.push_back(&items[i]);
  return out;
}
const OverlayItem* textAt(const OverlayItems& items, int x, int y) {
  for (const OverlayItem* t : texts(items))
    if (t->x0 == x && t->y0 == y) return t;
  return nullptr;
}

class Stats : public ::testing::Test {
 protected:
  int32_t frames[STATS_GRAPH_BARS], updates[STATS_GRAPH_BARS], gpu[STATS_GRAPH_BARS];
  void SetUp() override {
    fontCellHeight = 16;
    fontScale = 1;
    for (int i = 0; i < STATS_GRAPH_BARS; ++i) {
      frames[i] = 10000 + 100 * i;  // 10000 .. 29900, average 19950
      updates[i] = i % 2 ? 3000 : 1000;
      gpu[i] = -1;
    }
  }
  StatsInputs inputs() { return {frames, 7, updates, 0, gpu, 58, 50000, true, uint64_t(1500) << 20}; }
};

TEST_F(Stats, PanelFiguresOfAScriptedRing) {
  OverlayItems items;
  buildStats(items, 800, 640, inputs());  // L = 16
  struct Row {
    int x, y;
    const char* text;
  } rows[] = {
      {800, 640, "58"},          {624, 640, "FPS"},         {624, 640 - 48, "frame\ntime"},
      {800, 640 - 24, "29900"},  {800, 640 - 40, "19950"},  {800, 640 - 56, "10000"},
      {624, 640 - 104, "update\ntime"},
      {800, 640 - 80, "3000"},   {800, 640 - 96, "2000"},   {800, 640 - 112, "1000"},
      {624, 640 - 144, "tex\nmem"}, {800, 640 - 136, "1500 MB"},
  };
  for (const Row& r : rows) {
    const OverlayItem* t = textAt(items, r.x, r.y);
    ASSERT_NE(t, nullptr) << r.text;
    EXPECT_STREQ(t->text, r.text);
    EXPECT_EQ(t->alignX, r.x == 800 ? 1 : -1) << r.text;
    EXPECT_EQ(t->argb, 0xffffffffu);
  }
  // No reader: no GPU rows. The panel and two graph labels make up the rest.
  EXPECT_EQ(texts(items).size(), std::size(rows) + 2);
  for (const OverlayItem* t : texts(items)) EXPECT_EQ(std::string(t->text).find("GPU"), std::string::npos);

  // With samples the three GPU rows appear; an unknown video memory shows no figure.
  gpu[3] = 40;
  gpu[4] = 0;
  StatsInputs in = inputs();
  in.videoMemoryKnown = false;
  items.clear();
  buildStats(items, 800, 640, in);
  ASSERT_NE(textAt(items, 624, 640 - 184), nullptr);
  EXPECT_STREQ(textAt(items, 624, 640 - 184)->text, "GPU\nload");
  EXPECT_STREQ(textAt(items, 800, 640 - 160)->text, " 40%");
  EXPECT_STREQ(textAt(items, 800, 640 - 176)->text, "  0%");  // (40 - 198 + 100) / 200
  EXPECT_STREQ(textAt(items, 800, 640 - 192)->text, " -1%");
  EXPECT_STREQ(textAt(items, 800, 640 - 136)->text, "  ? MB");
}

TEST_F(Stats, TimeGraphBars) {
  // 800 wide: bars 2 pixels, graph 400 wide on the right from x = 400, 160 high for 2 x 50 ms.
  frames[0] = 2'000'000'000;  // a stall of half an hour: clamped, not wrapped
  frames[1] = -5;             // never a negative bar
  frames[2] = 50000;          // one update step: half the height, slow
  frames[3] = 49999;
  OverlayItems items;
  buildTimeGraph(items, 800, 640, frames, 3, 50000, 50000, true);
  ASSERT_EQ(items.size(), 2 + STATS_GRAPH_BARS + 1);
  EXPECT_EQ((std::vector<int>{items[0].x0, items[0].y0, items[0].x1, items[0].y1}), (std::vector<int>{400, 0, 800, 160}));
  EXPECT_EQ(items[1].y1, 80) << "the green band reaches half the height";
  auto bar = [&](int i) { return items[2 + i + (i > 0 ? 1 : 0)]; };  // the label follows bar 0
  EXPECT_EQ(bar(0).y1, 160);
  EXPECT_EQ(bar(1).y1, 0);
  EXPECT_EQ(bar(2).y1, 80);
  EXPECT_EQ(bar(3).y1, 79);
  EXPECT_EQ((std::vector<int>{bar(5).x0, bar(5).x1}), (std::vector<int>{400 + 1 + 1 + 10, 400 + 2 + 10 + 1}));
  // Age fades the colour: the write position (3) is the oldest, the one before it the newest.
  EXPECT_EQ(bar(3).argb, 0xff000000u);
  EXPECT_EQ(bar(2).argb, 0xff7f0000u) << "newest, slow: red";
  EXPECT_EQ(bar(4).argb, 0xff000100u) << "just after the oldest, fast: dim green";
  // The maximum is labelled over its bar, extending to the left on the right-hand graph.
  const OverlayItem& label = items[3];
  EXPECT_STREQ(label.text, "2000000000");
  EXPECT_EQ(label.x0, 402);
  EXPECT_EQ(label.y0, 160);
  EXPECT_EQ(label.alignX, 1);
  EXPECT_EQ(label.alignY, -1);

  // The left graph starts at 0; a range of 0 divides by nothing.
  items.clear();
  buildTimeGraph(items, 1920, 1080, updates, 0, 0, 50000, false);
  EXPECT_EQ((std::vector<int>{items[0].x0, items[0].x1}), (std::vector<int>{0, 800}));
  EXPECT_EQ(items.size(), 1 + STATS_GRAPH_BARS + 1) << "the band above the range is left out";
}

TEST(DebugText, KeepsTheLast100LinesCutTo127Characters) {
  clearDebugText();
  for (int i = 0; i < 105; ++i) addDebugText("line %d", i);
  ASSERT_EQ(debugTextCount(), 100);
  EXPECT_STREQ(debugTextLine(0), "line 5");
  EXPECT_STREQ(debugTextLine(99), "line 104");
  addDebugText("%s", std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(debugTextLine(99)).size(), 127u);
  clearDebugText();
  EXPECT_EQ(debugTextCount(), 0);
}

class ErrorBar : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    if (HasFatalFailure()) return;
    initFont();
  }
  void TearDown() override {
    setErrorMessage(nullptr);
    shutdownFont();
    DrawTest::TearDown();
  }
  Picture frame() {
    clear_color(0xff000000);
    beginText();
    drawErrorMessage();
    endText();
    return readBackBuffer();
  }
};

TEST_F(ErrorBar, BandWithYellowTextWhileThereIsAMessage) {
  setErrorMessage("shader.sh(3): error");
  appendErrorMessage("second line", -1);
  const Picture pic = frame();
  // The band is 12 cells (192 pixels) high from the top; 0xcc red over black.
  EXPECT_TRUE(near(pic.at(2, kH - 1), 0x520000u, 1)) << pic.at(2, kH - 1);
  EXPECT_TRUE(near(pic.at(2, kH - 192), 0x520000u, 1));
  EXPECT_EQ(pic.at(2, kH - 193) & 0xffffff, 0u);
  int yellow = 0, lowest = kH;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((pic.at(x, y) & 0xffff00) == 0xffee00) {
        ++yellow;
        lowest = std::min(lowest, y);
      }
  EXPECT_GT(yellow, 100);
  // Two lines at twice the size hang 16 pixels below the top: the lowest ink lies above
  // 240 - 16 - 2 * 32.
  EXPECT_GE(lowest, kH - 16 - 64);
  EXPECT_EQ(fontScale, 1) << "the font state is restored";

  setErrorMessage(nullptr);
  EXPECT_EQ(frame().at(2, kH - 1) & 0xffffff, 0u) << "no message, no band";
}

}  // namespace
