// The software renderer on small buffers: exact blending, rectangles and outlines with their
// rounding and clipping, glyphs magnified and clipped, text alignment and shadows, measuring,
// and the font loader with its two fatal errors. The font is made here: 8 x 8 cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/tga.h"
#include "launcher/screenBuffer.h"
#include "launcher/swrender.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCell = 8;

// Glyph rows top to bottom; '#' is opaque white, '+' white at alpha 128, '.' transparent.
using GlyphRows = std::vector<std::string>;

// A 128 x 128 image, rows in file order (bottom row first), as the TGA reader gives them.
std::vector<uint32_t> fontImage(const std::map<unsigned char, GlyphRows>& glyphs) {
  std::vector<uint32_t> px(128 * 128, 0x00FFFFFFu);
  for (const auto& [ch, rows] : glyphs) {
    const int cx = (ch % 16) * kCell, topRow = (ch / 16) * kCell;  // top-down picture rows
    for (int r = 0; r < (int)rows.size(); ++r)
      for (int c = 0; c < (int)rows[r].size(); ++c) {
        const int fileRow = 127 - (topRow + r);
        const char k = rows[r][c];
        px[fileRow * 128 + cx + c] = k == '#' ? 0xFFFFFFFFu : k == '+' ? 0x80FFFFFFu : 0x00FFFFFFu;
      }
  }
  return px;
}

// 'A': a 2 x 3 block in columns 1-2; 'B': columns 0-5 (advance 7); 'C': one texel column of
// two opaque texels side by side in columns 0-1, rows 0-1 ("##", then ".#").
const std::map<unsigned char, GlyphRows> kGlyphs = {
    {'A', {".##", ".##", ".##"}},
    {'B', {"######"}},
    {'C', {"#+", ".#"}},
};

SoftwareFont* makeFont(SoftwareGuiRenderer& r) {
  SoftwareFont* f = new SoftwareFont;
  const std::vector<uint32_t> px = fontImage(kGlyphs);
  f->pixels.assign(px.data(), (int)px.size());
  f->imageWidth = f->imageHeight = 128;
  EXPECT_TRUE(f->buildGlyphs());
  r.fonts.push(f);
  r.setFont(f);
  return f;
}

// A buffer with a known background and the renderer pointed at it.
struct Canvas {
  int w, h;
  std::vector<uint32_t> px;
  SoftwareGuiRenderer r;
  Canvas(int width, int height, uint32_t bg = 0x00404040u) : w(width), h(height), px(width * height, bg) {
    r.setTarget(px.data(), 4 * w, w, h);
  }
  uint32_t at(int x, int y) const { return px[y * w + x]; }
  // The pixels that are no longer the background, as "x,y=rrggbb" in row order.
  std::string changed(uint32_t bg = 0x00404040u) const {
    std::string s;
    char buf[32];
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y) != bg) {
          snprintf(buf, sizeof buf, "%s%d,%d=%06x", s.empty() ? "" : " ", x, y, at(x, y) & 0xFFFFFFu);
          s += buf;
        }
    return s;
  }
};

// d + a (c - d) / 255 to the nearest whole number (never a tie: 255 is odd).
uint32_t exactChannel(uint32_t d, uint32_t c, uint32_t a) {
  return (uint32_t)std::lround((double)d + (double)a * ((double)c - (double)d) / 255.0);
}

TEST(SoftwareBlend, EveryChannelIsRoundedExactlyForEveryAlphaColourAndBackground) {
  // All 2^24 (alpha, colour, background) triples, the three channels carrying different values
  // at once so that a borrow or carry between them shows.
  int failures = 0;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c)
      for (uint32_t d = 0; d < 256; ++d) {
        const uint32_t cr = c, cg = 255 - c, cb = (c * 7) & 255;
        const uint32_t dr = d, dg = (d * 13 + 5) & 255, db = 255 - d;
        const uint32_t C = a << 24 | cr << 16 | cg << 8 | cb;
        const uint32_t D = 0xAB000000u | dr << 16 | dg << 8 | db;
        const uint32_t want = exactChannel(dr, cr, a) << 16 | exactChannel(dg, cg, a) << 8 | exactChannel(db, cb, a);
        if (blendPixel(D, C) != want && ++failures < 5)
          ADD_FAILURE() << std::hex << "blend(" << D << ", " << C << ") = " << blendPixel(D, C) << ", want " << want;
      }
  EXPECT_EQ(failures, 0);
}

TEST(SoftwareBlend, OpaqueAndTransparentColoursAndHalfBlack) {
  EXPECT_EQ(blendPixel(0x00FFFFFFu, 0xFF000000u), 0x000000u);  // an "off" square is black
  EXPECT_EQ(blendPixel(0xFF123456u, 0x00ABCDEFu), 0x123456u);  // alpha 0: the background
  EXPECT_EQ(blendPixel(0xFF123456u, 0xFFABCDEFu), 0xABCDEFu);  // alpha 255: the colour
  EXPECT_EQ(blendPixel(0x00FFFFFFu, 0x80000000u), 0x7F7F7Fu);  // every channel alike
  EXPECT_EQ(blendPixel(0x00000000u, 0x80FF0000u), 0x800000u);
  // Texels: white opaque takes the colour exactly; alpha scales by the colour's alpha.
  EXPECT_EQ(modulateColor(0xFFFFFFFFu, 0x80C0A020u), 0x80C0A020u);
  EXPECT_EQ(modulateColor(0x80FFFFFFu, 0xFF336699u), 0x80336699u);
  EXPECT_EQ(modulateColor(0x00FFFFFFu, 0xFFFFFFFFu), 0x00FFFFFFu);
}

TEST(SoftwareRects, FillAndFrameEdgesRoundingAndClipping) {
  const uint32_t half = 0x80FFFFFFu;  // white at 128 over 0x40: 0x40 + 128 * 0xBF / 255 = 0xA0
  const struct {
    const char* what;
    bool frame;
    float x0, y0, x1, y1;
    const char* want;
  } cases[] = {
      {"halves round to even", false, 0.5f, 0.5f, 2.5f, 2.5f, "0,0=a0a0a0 1,0=a0a0a0 0,1=a0a0a0 1,1=a0a0a0"},
      {"right and bottom edges outside", false, 1, 1, 3, 2, "1,1=a0a0a0 2,1=a0a0a0"},
      {"clipped left and above", false, -2, -3, 1, 1, "0,0=a0a0a0"},
      {"clipped right and below", false, 3, 3, 9, 9, "3,3=a0a0a0"},
      {"empty and inverted draw nothing", false, 2, 2, 2, 3, ""},
      {"inverted", false, 3, 3, 1, 1, ""},
      {"huge values are clamped, not undefined", false, -1e30f, 3, 1e30f, 4,
       "0,3=a0a0a0 1,3=a0a0a0 2,3=a0a0a0 3,3=a0a0a0"},
      {"NaN draws nothing", false, NAN, 0, 3, 3, ""},
      // The outline includes column 3 and row 3: 12 pixels, each blended once.
      {"frame", true, 0, 0, 3, 3,
       "0,0=a0a0a0 1,0=a0a0a0 2,0=a0a0a0 3,0=a0a0a0 0,1=a0a0a0 3,1=a0a0a0 0,2=a0a0a0 3,2=a0a0a0 0,3=a0a0a0 "
       "1,3=a0a0a0 2,3=a0a0a0 3,3=a0a0a0"},
      {"frame clipped", true, -1, -1, 1, 1, "1,0=a0a0a0 0,1=a0a0a0 1,1=a0a0a0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas cv(4, 4);
    if (c.frame)
      cv.r.frameRect(c.x0, c.y0, c.x1, c.y1, half);
    else
      cv.r.fillRect(c.x0, c.y0, c.x1, c.y1, half);
    EXPECT_EQ(cv.changed(), c.want);
  }
}

TEST(SoftwareRects, ClearStoresTheColourIntoEveryRowOfAPitchedTarget) {
  std::vector<uint32_t> px(5 * 3, 0x11111111u);
  SoftwareGuiRenderer r;
  r.setTarget(px.data(), 5 * 4, 3, 3);  // two pixels of padding per row stay untouched
  r.clearTarget(0xFF00FF00u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px[y * 5 + x], x < 3 ? 0xFF00FF00u : 0x11111111u) << x << "," << y;
}

TEST(SoftwareText, GlyphWithItsShadowAtScaleOne) {
  Canvas cv(6, 6);
  makeFont(cv.r);
  // 'A' covers columns 1-2 of its cell: the glyph starts one column in. Its shadow, black at
  // half the colour's alpha (0x40 -> 0x20), falls one pixel down and right, under the glyph
  // except at its right column and bottom row.
  cv.r.drawText("A", -1, 0, 0, -1, -1, 0xFFFF0000u, 1);
  EXPECT_EQ(cv.changed(),
            "0,0=ff0000 1,0=ff0000 0,1=ff0000 1,1=ff0000 2,1=202020 0,2=ff0000 1,2=ff0000 2,2=202020 "
            "1,3=202020 2,3=202020");
}

TEST(SoftwareText, MagnifiedGlyphClippedOnTheLeftStartsInsideItsSecondTexel) {
  Canvas cv(4, 2, 0x00000000u);
  makeFont(cv.r);
  // 'C' at scale 2: texel columns of 2 pixels ('#', '+' on row 0). Drawn 3 pixels left of the
  // target, the first pixel shown is the second half of texel column 1 (the half-alpha '+').
  // A white colour on black gives 0x80 there; the shadow of the next glyph cannot reach it.
  cv.r.drawText("C", -1, -3, 0, -1, -1, 0xFFFFFFFFu, 2);
  EXPECT_EQ(cv.at(0, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(cv.at(0, 1) & 0xFFFFFF, 0x808080u);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(cv.at(x, 0) & 0xFFFFFF, 0u) << x;
}

TEST(SoftwareText, AlignmentAnchorsTheTextBox) {
  // 'B' measures 7 x 8: centred at x = 100 it starts at 100 - 3 = 97.
  const struct {
    int hAlign, vAlign;
    float x, y;
    int left, top;
  } cases[] = {{0, -1, 100, 0, 97, 0}, {-1, -1, 100, 0, 100, 0}, {1, -1, 100, 0, 93, 0},
               {-1, 0, 0, 20, 0, 16}, {-1, 1, 0, 20, 0, 12}, {7, 1, 100, 20, 97, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hAlign << " " << c.vAlign);
    Canvas cv(120, 24, 0);
    makeFont(cv.r);
    cv.r.drawText("B", 1, c.x, c.y, c.hAlign, c.vAlign, 0xFF00FF00u, 1);
    // The glyph's top-left texel (its shadow lies to the right and below).
    EXPECT_EQ(cv.at(c.left, c.top) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(cv.at(c.left - 1, c.top) & 0xFFFFFF, 0u);
    EXPECT_EQ(cv.at(c.left + 5, c.top) & 0xFFFFFF, 0x00FF00u);
  }
}

TEST(SoftwareText, Measuring) {
  Canvas cv(1, 1);
  makeFont(cv.r);
  const int blank = kCell / 2 + 2;  // the advance of a glyph without pixels
  const struct {
    const char* text;
    int length, scale;
    float w, h;
  } cases[] = {
      {"", -1, 1, 0, 0},
      {nullptr, 5, 1, 0, 0},
      {"B", -1, 1, 7, 8},
      {"BB", -1, 3, 42, 24},
      {"BA", 1, 1, 7, 8},                // the length counts
      {"a\n\nb", -1, 2, 2.0f * blank, 3 * 2 * 8},  // the empty middle line counts
      {"B\n", -1, 1, 7, 8},              // a final line feed adds no line
      {"B\nBB", -1, 1, 14, 16},
      {"\0\0", 2, 1, 2.0f * blank, 8},   // zero bytes within the length are glyphs
      {" ", -1, 1, (float)blank, 8},
      {"B", -1, 0, 0, 0},                // scale below 1: nothing
      {"B", -1, -2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : "(null)") << " scale " << c.scale);
    float w = -1, h = -1;
    cv.r.measureText(c.text, c.length, &w, &h, c.scale);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST(SoftwareText, ScaleBelowOneAndNanDrawNothing) {
  Canvas cv(8, 8, 0);
  makeFont(cv.r);
  cv.r.drawText("B", -1, 0, 0, -1, -1, 0xFFFFFFFFu, 0);
  cv.r.drawText("B", -1, NAN, 0, -1, -1, 0xFFFFFFFFu, 1);
  cv.r.drawText("B", -1, 1e30f, -1e30f, -1, -1, 0xFFFFFFFFu, 1);
  EXPECT_EQ(cv.changed(0), "");
}

TEST(SoftwareFontGlyphs, BoxesFromTheAlphaOfEachCell) {
  SoftwareGuiRenderer r;
  SoftwareFont* f = makeFont(r);
  EXPECT_EQ(f->cellHeight, 8);
  const SoftwareGlyph& a = f->glyphs['A'];
  // 'A' is in grid row 4, column 1: picture rows 32-39 are file rows 88-95.
  EXPECT_EQ(a.x0, 1 * 8 + 1);
  EXPECT_EQ(a.x1, 1 * 8 + 3);
  EXPECT_EQ(a.y0, 88);
  EXPECT_EQ(a.y1, 96);
  const SoftwareGlyph& blank = f->glyphs[' '];
  EXPECT_EQ(blank.x0, 0 * 8);
  EXPECT_EQ(blank.x1, 0 * 8 + 8 / 2 + 1);
  // Glyph 0 is the top-left cell of the picture: the last rows of the file.
  EXPECT_EQ(f->glyphs[0].y0, 120);
}

class FontFiles : public testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("swfont-");
    snprintf(baseDir, sizeof baseDir, "%s/", dir.c_str());
  }
  void TearDown() override {
    baseDir[0] = 0;
    fs::remove_all(dir);
  }
  void writeImage(const char* name, int w, int h, const std::vector<uint32_t>& topDown) {
    ASSERT_TRUE(saveTGA(name, topDown.data(), w, h, 4 * w));
  }
};

TEST_F(FontFiles, LoadedFontDrawsLikeTheImage) {
  // saveTGA takes top-down rows: give it the picture the way a person draws it.
  std::vector<uint32_t> fileOrder = fontImage(kGlyphs), picture(128 * 128);
  for (int y = 0; y < 128; ++y) memcpy(&picture[y * 128], &fileOrder[(127 - y) * 128], 128 * 4);
  writeImage("font.tga", 128, 128, picture);
  Canvas cv(4, 4, 0);
  SoftwareFont* f = cv.r.loadFont("font.tga");
  ASSERT_NE(f, nullptr);
  cv.r.setFont(f);
  EXPECT_EQ(cv.r.getFontHeight(), 8);
  cv.r.drawText("A", -1, 0, 0, -1, -1, 0xFFFFFFFFu, 1);
  EXPECT_EQ(cv.at(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(cv.at(2, 0) & 0xFFFFFF, 0u);
  cv.r.releaseFonts();
  EXPECT_EQ(cv.r.getFontHeight(), 8);  // no font: 8
  EXPECT_EQ(cv.r.fonts.size(), 0);
}

TEST_F(FontFiles, MissingOrMisshapenFontIsFatal) {
  writeImage("odd.tga", 200, 256, std::vector<uint32_t>(200 * 256, 0xFFFFFFFFu));
  SoftwareGuiRenderer r;
  EXPECT_EXIT(r.loadFont("odd.tga"), testing::ExitedWithCode(100),
              "expected 16x16 font grid in odd.tga, got 200x256 image");
  EXPECT_EXIT(r.loadFont("none.tga"), testing::ExitedWithCode(100), "can't load font from none.tga");
}

TEST(SoftwareAsserts, DrawingWithoutTargetOrFontIsFatal) {
  SoftwareGuiRenderer r;
  EXPECT_EXIT(r.fillRect(0, 0, 1, 1, 0xFFFFFFFFu), testing::ExitedWithCode(100), "swrender\\(234\\): failed ASSERT\\(buffer\\)");
  EXPECT_EXIT(r.clearTarget(0), testing::ExitedWithCode(100), "swrender\\(150\\)");
  uint32_t px = 0;
  r.setTarget(&px, 4, 1, 1);
  EXPECT_EXIT(r.drawText("a", -1, 0, 0, 0, 0, 0xFFFFFFFFu, 1), testing::ExitedWithCode(100),
              "swrender\\(264\\): failed ASSERT\\(curFont\\)");
}

TEST(SoftwareSizes, TheScreenSizeIsTheLaunchersBufferNotTheTarget) {
  resizeScreenBuffer(0, -5);  // sizes below 1 become 1
  EXPECT_EQ(screenWidth, 1);
  EXPECT_EQ(screenHeight, 1);
  resizeScreenBuffer(30, 20);
  uint32_t px[4];
  SoftwareGuiRenderer r;
  r.setTarget(px, 8, 2, 2);
  EXPECT_EQ(r.getWidth(), 30);
  EXPECT_EQ(r.getHeight(), 20);
  freeScreenBuffer();
}

}  // namespace
