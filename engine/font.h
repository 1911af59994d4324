#pragma once
// The bitmap font, the text and rectangle batcher and the loading screen. Everything is drawn in
// back-buffer pixels with the origin at the bottom-left corner and y growing upwards; drawing
// calls lie between beginText and endText, inside a scene.
#include <cstdint>

#include "cont/DynArray.h"

struct Shader;
struct Texture;
struct VertexBuf;

// Texel rectangle of one glyph in font.tga, rows in file order; x1 and y1 are exclusive.
struct Glyph {
  int32_t x0, y0, x1, y1;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

struct FontState {
  int lineSpacing, charSpacing, fontScale;
  void save();         // from the globals
  void apply() const;  // into the globals
};

constexpr int FONT_BATCH_QUADS = 1024;
constexpr int FONT_VERTEX_BYTES = 12;

extern Glyph glyphs[256];
extern float invTexWidth, invTexHeight;
extern int fontCellHeight;  // texels per cell row; 8 until the font is loaded
extern int fontScale;       // whole-number magnification, at least 1
extern int lineSpacing;     // extra pixels between lines
extern int charSpacing;     // extra pixels after each glyph
extern DynArray<FontState> fontStateStack;
extern Texture* fontTexture;
extern Shader* fontShader;
extern VertexBuf* fontVB;
extern char loadingText[256];
extern float loadingProgress;  // -1: no bar

// Reads font.tga, measures the glyphs and creates the texture, shader and buffer (fatal on
// failure). shutdownFont accepts a font that was never loaded.
void initFont();
void shutdownFont();
// fontScale from the back-buffer height: the text keeps its size relative to the screen.
void updateFontScale();

void beginText();
void endText();
// Draws what is pending; unless final, the buffer is locked again for more quads.
void flushText(bool final);
// Size in pixels; len < 0 means up to the terminating zero.
void measureText(const char* text, int len, int* w, int* h);
// Text with a drop shadow. alignX -1/0/1: starts at, centres on, ends at x; alignY -1/0/1:
// stands on, centres on, hangs below y.
void drawText(const char* text, int len, int x, int y, int alignX, int alignY, uint32_t argb);
void fillRect(int x0, int y0, int x1, int y1, uint32_t argb);
// One-pixel outline.
void frameRect(int x0, int y0, int x1, int y1, uint32_t argb);
void pushFontState();
void popFontState();

// Sets the loading text (null: empty) and progress (a fraction, or -1 for no bar) and presents
// one frame at once.
void setLoadingStatus(const char* text, float progress);
// The loading screen's content (declared for the device layer in engine/d3d_device.h).
void drawLoadingScreen();

// Pending quads and draws issued in the current batch, for tests and benchmarks.
int pendingTextQuads();
int textDrawCalls();
