// The bitmap font, text and rectangle batcher and loading screen, drawn on llvmpipe with the
// game's own font.tga and font.sh, checked pixel by pixel.
#include "engine/font.h"

#include <cmath>
#include <fstream>

#include "foundation/tga.h"
#include "tests/engine/draw_test_support.h"

using namespace drawtest;

namespace {

constexpr uint32_t kBg = drawtest::kTextBg;

// A software model of the batcher's output over a cleared picture: glyph texels magnified by
// fontScale, rows going up with the quad, each glyph after its shadow.
struct TextModel {
  int texW = 0, texH = 0;
  DynArray<uint32_t> tex;  // font.tga rows in file order
  Picture pic;

  TextModel() {
    EXPECT_TRUE(loadTGA("font.tga", &texW, &texH, tex));
    for (uint32_t& p : pic.px) p = kBg;
  }
  void quad(int x, int y, const Glyph& g, uint32_t colour) {
    for (int j = 0; j < g.height() * fontScale; ++j)
      for (int i = 0; i < g.width() * fontScale; ++i) {
        const int px = x + i, py = y + j;
        if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
        const uint32_t t = tex[(g.y0 + j / fontScale) * texW + g.x0 + i / fontScale];
        blend(pic.at(px, py), colour, int(t >> 24));
      }
  }
  // One line of text whose first glyph's bottom-left corner is (x, y).
  void line(const char* s, int x, int y, uint32_t colour) {
    for (; *s; ++s) {
      const Glyph& g = glyphs[uint8_t(*s)];
      if (*s != ' ') {
        quad(x + 1, y - 1, g, ((colour >> 25) & 0x7f) << 24);
        quad(x, y, g, colour);
      }
      x += (g.width() + 1) * fontScale + charSpacing;
    }
  }
};

class Font : public drawtest::FontDrawTest {};

TEST_F(Font, GlyphsAreMeasuredFromTheAlphaOfTheGeneratedFont) {
  EXPECT_EQ(fontCellHeight, 16);
  EXPECT_EQ(fontScale, 1);  // 240 / (16 * 30) is 0, at least 1
  EXPECT_FLOAT_EQ(invTexWidth, 1.0f / 256);
  // 'A' is glyph 65: cell column 1, file rows (15 - 4) * 16 onwards.
  const Glyph& a = glyphs['A'];
  EXPECT_EQ(a.y0, 176);
  EXPECT_EQ(a.height(), 16);
  EXPECT_GE(a.x0, 16);
  EXPECT_GT(a.width(), 4);
  EXPECT_LE(a.x1, 32);
  // Blank cells (the space, control characters) advance by half a cell plus two.
  for (int c : {0, 32, 127, 160}) {
    EXPECT_EQ(glyphs[c].x0, (c % 16) * 16) << c;
    EXPECT_EQ(glyphs[c].width(), 9) << c;
  }
  // Every printable character of both ranges has ink.
  for (int c = 33; c < 256; c = c == 126 ? 161 : c + 1) EXPECT_LT(glyphs[c].width(), 9 + 8) << c;
  int w = 0, h = 0;
  charSpacing = 3;
  fontScale = 2;
  measureText(" ", -1, &w, &h);
  EXPECT_EQ(w, (16 / 2 + 2) * 2 + 3);

  // The scale follows the back-buffer height.
  const int saved = backbuf_height;
  for (auto [height, scale] : {std::pair{1080, 2}, {720, 1}, {1440, 3}}) {
    backbuf_height = height;
    updateFontScale();
    EXPECT_EQ(fontScale, scale) << height;
  }
  backbuf_height = saved;
}

TEST_F(Font, TextInBothAlignmentsMatchesTheGlyphPicture) {
  TextModel model;
  beginText();
  // Left-aligned, standing on y.
  drawText("Tg ji", -1, 20, 150, -1, -1, 0xffffffff);
  // Right-aligned and hanging below y, translucent orange, twice the size with spacing.
  pushFontState();
  fontScale = 2;
  charSpacing = 1;
  int w = 0, h = 0;
  measureText("Ab7", -1, &w, &h);
  drawText("Ab7", -1, 300, 120, 1, 1, 0xc0ff8000);
  model.line("Ab7", 300 - w, 120 - 32, 0xc0ff8000);
  popFontState();
  // Centred both ways, over two lines.
  drawText("x\nyz", -1, 100, 60, 0, 0, 0xff00ff00);
  endText();
  model.line("Tg ji", 20, 150, 0xffffffff);
  measureText("x\nyz", -1, &w, &h);
  EXPECT_EQ(h, 32);
  int wx = 0, wyz = 0, dummy = 0;
  measureText("x", -1, &wx, &dummy);
  measureText("yz", -1, &wyz, &dummy);
  // Both lines start at the same left edge: the block is centred, not each line.
  model.line("x", 100 - w / 2, 60 + h / 2 - 16, 0xff00ff00);
  model.line("yz", 100 - w / 2, 60 + h / 2 - 32, 0xff00ff00);
  EXPECT_EQ(w, std::max(wx, wyz));

  std::string report;
  EXPECT_EQ(countDifferences(readBackBuffer(), model.pic, 2, &report), 0) << report;
}

TEST_F(Font, RectangleAndFrameEdges) {
  beginText();
  fillRect(10, 20, 30, 25, 0xffff0000);
  // A translucent frame shows every pixel blended exactly once, corners included.
  frameRect(40, 20, 60, 30, 0x80ffffff);
  fillRect(70, 5, 70, 50, 0xff00ff00);  // empty
  endText();
  Picture want;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t& p = want.at(x, y);
      p = kBg;
      if (x >= 10 && x < 30 && y >= 20 && y < 25) p = 0xffff0000;
      const bool onFrame = (x >= 40 && x <= 60 && (y == 20 || y == 30)) || (y >= 20 && y <= 30 && (x == 40 || x == 60));
      if (onFrame) blend(p, 0x80ffffff);
    }
  std::string report;
  EXPECT_EQ(countDifferences(readBackBuffer(), want, 1, &report), 0) << report;
}

TEST_F(Font, LoadingScreenBar) {
  // 320 x 240: bar q = 80 wide from x = 120, from y = 60 - 48 = 12 up to 36.
  for (float p : {0.0f, 0.5f, 1.0f}) {
    snprintf(loadingText, sizeof loadingText, "Loading...");
    loadingProgress = p;
    drawLoadingScreen();
    const Picture pic = readBackBuffer();
    const int green = int(std::lround(80 * p));
    for (int x = 110; x < 210; ++x) {
      const uint32_t want = x < 120 || x >= 200 ? 0x000a28 : x < 120 + green ? 0x32960a : 0x000000;
      for (int y : {12, 24, 35}) ASSERT_EQ(pic.at(x, y) & 0xffffff, want) << "p " << p << " at " << x << "," << y;
      EXPECT_EQ(pic.at(x, 11) & 0xffffff, 0x000a28u);
      EXPECT_EQ(pic.at(x, 36) & 0xffffff, 0x000a28u);
    }
    // The text is centred on (160, 60).
    int ink = 0, left = kW, right = 0;
    for (int y = 52; y < 68; ++y)
      for (int x = 0; x < kW; ++x)
        if ((pic.at(x, y) & 0xffffff) != 0x000a28) {
          ++ink;
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GT(ink, 40);
    EXPECT_NEAR((left + right) / 2.0, 160.0, 3.0);
  }
  // No text and no bar: only the background.
  loadingText[0] = 0;
  loadingProgress = -1;
  drawLoadingScreen();
  const Picture pic = readBackBuffer();
  for (uint32_t p : pic.px) ASSERT_EQ(p & 0xffffff, 0x000a28u);
}

TEST_F(Font, FullBatchDrawsAndContinuesInAFreshBuffer) {
  beginText();
  flushText(false);
  EXPECT_EQ(textDrawCalls(), 0) << "nothing pending, nothing drawn";
  for (int i = 0; i < FONT_BATCH_QUADS; ++i) fillRect(0, 0, 1, 1, 0xffffffff);
  EXPECT_EQ(textDrawCalls(), 0);
  EXPECT_EQ(pendingTextQuads(), FONT_BATCH_QUADS);
  fillRect(5, 5, 6, 6, 0xffff0000);
  EXPECT_EQ(textDrawCalls(), 1);
  EXPECT_EQ(pendingTextQuads(), 1);
  flushText(false);
  EXPECT_EQ(textDrawCalls(), 2);
  fillRect(7, 7, 8, 8, 0xff0000ff);
  endText();
  EXPECT_EQ(textDrawCalls(), 3);
  const Picture pic = readBackBuffer();
  EXPECT_EQ(pic.at(5, 5) & 0xffffff, 0xff0000u);
  EXPECT_EQ(pic.at(7, 7) & 0xffffff, 0x0000ffu);
}

TEST_F(Font, MisuseIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT({ beginText(); beginText(); }, testing::ExitedWithCode(100), "ASSERT\\(!vbPtr\\)");
  EXPECT_EXIT(drawText("a", -1, 0, 0, -1, -1, ~0u), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(fillRect(0, 0, 1, 1, ~0u), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(flushText(true), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(endText(), testing::ExitedWithCode(100), "ASSERT\\(vbPtr\\)");
  EXPECT_EXIT(popFontState(), testing::ExitedWithCode(100), "ASSERT\\(num>0\\)");
  const std::string longText(256, 'x');
  EXPECT_EXIT(setLoadingStatus(longText.c_str(), 0), testing::ExitedWithCode(100), "ASSERT\\(l<BS\\)");
}

// A font whose cells are 4 x 4 texels: glyph rectangles, the grid check and a missing file.
TEST_F(Font, SmallGridAndBadFonts) {
  shutdownFont();
  std::filesystem::remove(folder + "font.tga");  // a link to the build's own font
  std::vector<uint32_t> img(64 * 64, 0);  // memory rows top-down, as saveTGA takes them
  auto ink = [&](int glyph, int col, int rowFromTop) { img[((glyph / 16) * 4 + rowFromTop) * 64 + (glyph % 16) * 4 + col] = 0x01ffffff; };
  ink('A', 1, 0);
  ink('A', 2, 3);
  ink(0, 0, 0);
  ASSERT_TRUE(saveTGA("font.tga", img.data(), 64, 64, 64 * 4));
  initFont();
  EXPECT_EQ(fontCellHeight, 4);
  EXPECT_EQ(fontScale, 2);  // 240 / 120
  EXPECT_EQ((std::vector<int>{glyphs['A'].x0, glyphs['A'].x1, glyphs['A'].y0, glyphs['A'].y1}),
            (std::vector<int>{5, 7, 44, 48}));
  EXPECT_EQ((std::vector<int>{glyphs[0].x0, glyphs[0].x1, glyphs[0].y0}), (std::vector<int>{0, 1, 60}));
  EXPECT_EQ((std::vector<int>{glyphs['B'].x0, glyphs['B'].x1}), (std::vector<int>{8, 11}));  // empty: cw / 2 + 1
  int w = 0, h = 0;
  measureText("A\nB", -1, &w, &h);
  EXPECT_EQ(w, (3 + 1) * 2);
  EXPECT_EQ(h, 16);
  measureText("A\n", -1, &w, &h);
  EXPECT_EQ(h, 8);
  measureText(nullptr, -1, &w, &h);
  EXPECT_EQ(w + h, 0);
  shutdownFont();

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<uint32_t> odd(200 * 256, 0);
  ASSERT_TRUE(saveTGA("font.tga", odd.data(), 200, 256, 200 * 4));
  EXPECT_EXIT(initFont(), testing::ExitedWithCode(100), "expected 16x16 font grid in font.tga, got 200x256 image");
  std::ofstream(folder + "font.tga") << "not a picture";
  EXPECT_EXIT(initFont(), testing::ExitedWithCode(100), "can't load font.tga");
}

}  // namespace
