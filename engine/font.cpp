/*
 * Measures the glyphs of a 16 x 16 character grid, then draws text and rectangles as quads
 * collected in one locked vertex buffer. initFont fills the glyph table and creates the resources;
 * beginText sets the render state and opens the batch, drawText and the rectangle calls add quads,
 * and endText draws the remainder. Layout reads the global scale and spacing at the time of each
 * call, so changing them within a batch needs no flush. The loading screen is built from the same
 * calls.
 */
#include "engine/font.h"

#include <cmath>
#include <cstring>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"
#include "foundation/tga.h"

Glyph glyphs[256];
float invTexWidth = 0, invTexHeight = 0;
int fontCellHeight = 8;
int fontScale = 1;
int lineSpacing = 0;
int charSpacing = 0;
DynArray<FontState> fontStateStack;
Texture* fontTexture = nullptr;
Shader* fontShader = nullptr;
VertexBuf* fontVB = nullptr;
char loadingText[256] = "Please wait...";
float loadingProgress = -1.0f;

namespace {

IDirect3DVertexDeclaration9* fontDecl = nullptr;

struct FontVertex {
  int16_t x, y;
  uint32_t argb;
  int16_t u, v;
};
static_assert(sizeof(FontVertex) == FONT_VERTEX_BYTES, "the declaration reads 12-byte vertices");

FontVertex* vbPtr = nullptr;  // the locked buffer while a batch is open
int pendingQuads = 0;
int drawCalls = 0;

const VertexElem kFontLayout[] = {
    {0, 0, 6, 0, 0},  // SHORT2 POSITION
    {4, 0, 5, 2, 0},  // D3DCOLOR COLOR
    {8, 0, 6, 3, 0},  // SHORT2 TEXCOORD
    {0, 255, 0, 0, 0},
};

void lockBatch() {
  vbPtr = static_cast<FontVertex*>(lock_vb(fontVB, 0, 0));
  ASSERT(vbPtr);
  pendingQuads = 0;
}

void drawPending() {
  unlock_vb(fontVB);
  vbPtr = nullptr;
  if (pendingQuads > 0) {
    draw_prim(D3DPT_TRIANGLELIST, 0, 2 * pendingQuads);
    ++drawCalls;
  }
  pendingQuads = 0;
}

// Two triangles: (l,b) (r,b) (r,t) (l,b) (r,t) (l,t); texture rows go up with the quad.
void addQuad(int l, int b, int r, int t, uint32_t argb, int u0, int v0, int u1, int v1) {
  ASSERT(vbPtr);
  if (pendingQuads == FONT_BATCH_QUADS) {
    drawPending();
    lockBatch();
  }
  FontVertex* q = vbPtr + 6 * pendingQuads;
  // Positions and texels are stored as 16-bit integers, so callers must keep them within -32768 to
  // 32767; larger values would not survive the conversion.
  const int16_t L = int16_t(l), B = int16_t(b), R = int16_t(r), T = int16_t(t);
  const int16_t U0 = int16_t(u0), V0 = int16_t(v0), U1 = int16_t(u1), V1 = int16_t(v1);
  q[0] = {L, B, argb, U0, V0};
  q[1] = {R, B, argb, U1, V0};
  q[2] = {R, T, argb, U1, V1};
  q[3] = q[0];
  q[4] = q[2];
  q[5] = {L, T, argb, U0, V1};
  ++pendingQuads;
}

// Glyph texels are never negative, so -1 in all four texture coordinates tells a plain rectangle
// apart from a glyph quad.
void addRect(int x0, int y0, int x1, int y1, uint32_t argb) { addQuad(x0, y0, x1, y1, argb, -1, -1, -1, -1); }

int lineHeight() { return fontCellHeight * fontScale; }
int advance(uint8_t c) { return (glyphs[c].width() + 1) * fontScale + charSpacing; }

// Rounds down but never below 1. With 8-texel cells the divisor is 8 * 30 = 240, so a height of
// 1080 gives scale 4 and a height of 200 still gives 1.
int scaleFor(int height, int divisor) {
  const int s = divisor > 0 ? height / divisor : 1;
  return s < 1 ? 1 : s;
}

// Glyph rectangles from the alpha channel; rows in file order.
void measureGlyphs(const DynArray<uint32_t>& pixels, int width, int cw, int ch) {
  auto inkInColumn = [&](int x, int cy) {
    for (int y = cy; y < cy + ch; ++y)
      if (pixels[y * width + x] >> 24) return true;
    return false;
  };
  for (int i = 0; i < 256; ++i) {
    // Character 0 sits in the row with the highest y. 'A' is 65, so it lies in column 1 and row 15
    // - 4 = 11.
    const int cx = (i % 16) * cw, cy = (15 - i / 16) * ch;
    Glyph& g = glyphs[i];
    g.y0 = cy;
    g.y1 = cy + ch;
    int left = cx;
    while (left < cx + cw && !inkInColumn(left, cy)) ++left;
    // A cell without ink, such as a space, still needs a width to advance by: half the cell plus
    // one, so 5 texels of an 8-texel cell.
    if (left == cx + cw) {
      g.x0 = cx;
      g.x1 = cx + cw / 2 + 1;
      continue;
    }
    int right = cx + cw - 1;
    while (right > left && !inkInColumn(right, cy)) --right;
    g.x0 = left;
    g.x1 = right + 1;
  }
}

}  // namespace

// The members hide the globals of the same name, hence the :: on the right-hand sides.
void FontState::save() {
  lineSpacing = ::lineSpacing;
  charSpacing = ::charSpacing;
  fontScale = ::fontScale;
}

void FontState::apply() const {
  ::lineSpacing = lineSpacing;
  ::charSpacing = charSpacing;
  ::fontScale = fontScale;
}

void initFont() {
  DynArray<uint32_t> pixels;
  int width = 0, height = 0;
  if (!loadTGA("font.tga", &width, &height, pixels)) fatalError("can't load font.tga");
  if (width % 16 || height % 16) fatalError("expected 16x16 font grid in font.tga, got %dx%d image", width, height);
  const int cw = width / 16, ch = height / 16;
  fontCellHeight = ch;
  invTexWidth = 1.0f / float(width);
  invTexHeight = 1.0f / float(height);
  fontScale = scaleFor(backbuf_height, ch * 30);
  logMessage("font scale: %d", fontScale);
  measureGlyphs(pixels, width, cw, ch);

  fontTexture = new_managed_texture(width, height);
  if (!fontTexture) fatalError("can't create font texture");
  int pitch = 0;
  uint8_t* ptr = static_cast<uint8_t*>(lock_texture(fontTexture, &pitch, true));
  ASSERT(ptr);
  // Copied row by row because the locked texture's pitch may be larger than width * 4 bytes.
  for (int r = 0; r < height; ++r) memcpy(ptr + (size_t)r * pitch, pixels.ptr() + (size_t)r * width, (size_t)width * 4);
  unlock_texture(fontTexture);

  fontDecl = make_vertex_decl(kFontLayout);
  fontShader = new_shader("font.sh", nullptr);
  fontVB = new_vb(FONT_BATCH_QUADS * 6 * FONT_VERTEX_BYTES, 0);
  if (!fontVB) fatalError("can't create font vertex buffer");
}

void updateFontScale() {
  fontScale = scaleFor(backbuf_height, fontCellHeight * 30);
  logMessage("font scale: %d", fontScale);
}

void shutdownFont() {
  free_vb(fontVB);
  fontVB = nullptr;
  free_shader(fontShader);
  fontShader = nullptr;
  free_texture(fontTexture);
  fontTexture = nullptr;
  fontDecl = nullptr;  // the declaration cache owns it
  vbPtr = nullptr;
}

void beginText() {
  ASSERT(!vbPtr);
  set_vertex_decl(fontDecl);
  set_vb(0, fontVB, 0, FONT_VERTEX_BYTES);
  set_shader(fontShader);
  set_texture(0, fontTexture);
  set_sampler_filter(0, false);
  const float W = float(backbuf_width), H = float(backbuf_height);
  // The first register holds the scale and offset that take pixels 0 to W and 0 to H to roughly -1
  // to 1; the second holds the factors from texels to texture coordinates.
  const float c[8] = {2.0f / W, 2.0f / H, -1.0f - 0.5f / W, 0.5f / H - 1.0f, invTexWidth, invTexHeight, 0, 0};
  set_vs_consts(16, c, 2);
  set_culling(false);
  set_z_test(false);
  set_z_write(false);
  blend_alpha();
  set_alpha_test(1);
  drawCalls = 0;
  lockBatch();
}

void flushText(bool final) {
  ASSERT(vbPtr);
  if (pendingQuads == 0 && !final) return;
  drawPending();
  if (!final) lockBatch();
}

void endText() {
  ASSERT(vbPtr);
  drawPending();
  // These are fixed values, not the state found by beginText: a caller that had culling or depth
  // off must set it again.
  set_culling(true);
  set_z_test(true);
  set_z_write(true);
  blend_off();
  set_alpha_test(0);
  set_sampler_filter(0, true);
}

int pendingTextQuads() { return pendingQuads; }
int textDrawCalls() { return drawCalls; }

void measureText(const char* text, int len, int* w, int* h) {
  *w = *h = 0;
  if (!text) text = "";
  if (len < 0) len = int(strlen(text));
  const int L = lineHeight();
  int line = 0;
  for (int i = 0; i < len; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == '\n') {
      if (line > *w) *w = line;
      *h += L + lineSpacing;
      line = 0;
    } else {
      line += advance(c);
    }
  }
  if (line > *w) *w = line;
  // The last line counts only if it has width, so a trailing line feed adds no empty line: "ab\n"
  // is L + lineSpacing high, "ab\ncd" is 2 * L + lineSpacing.
  if (line > 0) *h += L;
}

void drawText(const char* text, int len, int x, int y, int alignX, int alignY, uint32_t argb) {
  if (!text) text = "";
  if (len < 0) len = int(strlen(text));
  int w = 0, h = 0;
  measureText(text, len, &w, &h);
  const int L = lineHeight();
  // For a text 40 pixels wide, alignX -1, 0 and 1 start it at x, x - 20 and x - 40.
  const int px = x - (alignX + 1) * w / 2;
  int py = y + h - (alignY + 1) * h / 2 - L + lineSpacing;
  // Black with half the text's alpha, so the shadow fades along with it: alpha 255 gives 127.
  const uint32_t shadow = ((argb >> 25) & 0x7f) << 24;
  int cx = px;
  for (int i = 0; i < len; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == 0 || c == ' ') {
      cx += advance(c);
    } else if (c == '\n') {
      py -= L + lineSpacing;
      cx = px;
    } else {
      const Glyph& g = glyphs[c];
      const int gw = g.width() * fontScale, gh = g.height() * fontScale;
      // The shadow goes in before its glyph so that the glyph covers it. It falls one pixel right
      // and down whatever the font scale.
      addQuad(cx + 1, py - 1, cx + 1 + gw, py - 1 + gh, shadow, g.x0, g.y0, g.x1, g.y1);
      addQuad(cx, py, cx + gw, py + gh, argb, g.x0, g.y0, g.x1, g.y1);
      cx += advance(c);
    }
  }
}

void fillRect(int x0, int y0, int x1, int y1, uint32_t argb) { addRect(x0, y0, x1, y1, argb); }

// Columns x0 and x1, rows y0 and y1, each pixel covered once: translucent frames have no
// doubled or missing corners.
void frameRect(int x0, int y0, int x1, int y1, uint32_t argb) {
  // Both ends are inclusive here, unlike in fillRect. A frame from (0,0) to (3,3) has two rows of
  // 4 pixels and two columns of 2, 12 in all; the early return and the last test keep flat frames
  // from being drawn twice.
  addRect(x0, y0, x1 + 1, y0 + 1, argb);
  if (y1 == y0) return;
  addRect(x0, y1, x1 + 1, y1 + 1, argb);
  addRect(x0, y0 + 1, x0 + 1, y1, argb);
  if (x1 != x0) addRect(x1, y0 + 1, x1 + 1, y1, argb);
}

void pushFontState() {
  FontState s;
  s.save();
  fontStateStack.push(s);
}

void popFontState() {
  const int num = fontStateStack.size();
  ASSERT(num>0);
  fontStateStack[num - 1].apply();
  fontStateStack.pop();
}

void setLoadingStatus(const char* text, float progress) {
  const int BS = int(sizeof loadingText);
  if (!text) text = "";
  const int l = int(strlen(text));
  // The text and its zero must fit loadingText, which leaves 255 characters.
  ASSERT(l<BS);
  memcpy(loadingText, text, size_t(l) + 1);
  loadingProgress = progress;
  show_single_frame();
}

void drawLoadingScreen() {
  const int W = backbuf_width, H = backbuf_height;
  set_back_buffer();
  clear_color(0xff000a28);
  if (!fontVB) return;  // before the font is loaded the screen is only cleared
  beginText();
  drawText(loadingText, -1, W / 2, H / 4, 0, 0, 0xffffffff);
  if (loadingProgress >= 0) {
    // At 1280 x 720 with a line height of 24, the bar is 320 wide from x = 480 and spans y = 108
    // to 144, below the text at 180. Progress 0.5 fills 160 pixels.
    const int q = W / 4, b = 3 * lineHeight();
    const int left = (W - q) / 2, bottom = H / 4 - b, top = bottom + b / 2;
    fillRect(left, bottom, left + q, top, 0xff000000);
    fillRect(left, bottom, left + int(std::lround(double(q) * loadingProgress)), top, 0xff32960a);
  }
  endText();
}
