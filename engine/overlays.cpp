/*
 * Turns timing rings and other figures into flat lists of rectangles and short texts, then draws
 * them. The build functions only append to an OverlayItems list, and drawOverlayItems replays it
 * in order, so a background has to be added before what lies on it. The statistics, error and
 * debug text drawing set their own font state between pushFontState and popFontState, while
 * drawTimeGraph uses the caller's. Debug lines stay in one file-wide array until they are trimmed
 * or cleared.
 */
#include "engine/overlays.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/d3d_device.h"
#include "engine/errorMessage.h"
#include "engine/font.h"

namespace {

struct DebugLine {
  char text[128];
};
DynArray<DebugLine> debugTextLines;
constexpr int kMaxDebugLines = 100;

void addRect(OverlayItems& out, int x0, int y0, int x1, int y1, uint32_t argb) {
  OverlayItem& r = out.push();
  r = OverlayItem{x0, y0, x1, y1, 0, 0, argb, {}};
}

void addText(OverlayItems& out, int x, int y, int alignX, int alignY, uint32_t argb, const char* format, ...)
    __attribute__((format(printf, 7, 8)));
void addText(OverlayItems& out, int x, int y, int alignX, int alignY, uint32_t argb, const char* format, ...) {
  OverlayItem& t = out.push();
  // Text longer than 15 characters is cut by vsnprintf. It must not come out empty, or
  // drawOverlayItems takes the item for a rectangle.
  t = OverlayItem{x, y, 0, 0, alignX, alignY, argb, {}};
  va_list args;
  va_start(args, format);
  vsnprintf(t.text, sizeof t.text, format, args);
  va_end(args);
}

// 255 * f * base, rounded, clamped to a byte.
uint32_t fadeChannel(float f, float base) {
  const long v = std::lround(255.0f * f * base);
  return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

RingFigures ringFigures(const int32_t* ring) {
  // Seeded from the first entry, not from 0, so that a ring holding only -1 keeps -1 as its
  // maximum, which buildStats tests.
  RingFigures r{ring[0], ring[0], 0};
  int64_t sum = 0;
  for (int i = 0; i < STATS_GRAPH_BARS; ++i) {
    if (ring[i] > r.maximum) r.maximum = ring[i];
    if (ring[i] < r.minimum) r.minimum = ring[i];
    sum += ring[i];
  }
  // Adding half the divisor rounds a non-negative sum to the nearest integer: 299 gives 1, 300
  // gives 2.
  r.average = int((sum + STATS_GRAPH_BARS / 2) / STATS_GRAPH_BARS);
  return r;
}

void buildTimeGraph(OverlayItems& out, int W, int H, const int32_t* ring, int p, int range, int threshold,
                    bool onRight) {
  // At W = 1920 a bar slot is 4 pixels wide and the background 800; from W = 800 up a background
  // takes at most half the width.
  const int b = W / 400 < 2 ? 2 : W / 400;
  const int g = H / 4;
  const int x0 = onRight ? W - STATS_GRAPH_BARS * b : 0;
  // The full height stands for 2 x range; a range below 1 would divide by zero.
  const int64_t full = 2 * int64_t(range < 1 ? 1 : range);
  // Bar heights in 64 bits (a long frame times the graph height overflows 32), within the graph.
  auto height = [&](int64_t v) {
    const int64_t h = v * g / full;
    return int(h < 0 ? 0 : h > g ? g : h);
  };
  addRect(out, x0, 0, x0 + STATS_GRAPH_BARS * b, g, 0x40000000);
  // Past the full height the band is left out; height would clamp it to cover the whole graph.
  if (threshold <= full) addRect(out, x0, 0, x0 + STATS_GRAPH_BARS * b, height(threshold), 0x20008000);
  int m = 0;
  for (int i = 0; i < STATS_GRAPH_BARS; ++i)
    if (ring[i] > m) m = ring[i];
  bool labelled = false;
  for (int i = 0; i < STATS_GRAPH_BARS; ++i) {
    const int x = x0 + b / 2 + 1 + i * b;
    const int v = ring[i];
    const int bar = height(v);
    // Age as a fraction: the oldest entry, i == p, gives 0 and draws black, the newest gives
    // 199/200. The second modulo is needed because % keeps the sign: p = 50 and i = 49 give -1,
    // then 199.
    const float f = float(((i - p) % STATS_GRAPH_BARS + STATS_GRAPH_BARS) % STATS_GRAPH_BARS) / STATS_GRAPH_BARS;
    const bool slow = v >= threshold;
    const uint32_t colour = 0xff000000u | fadeChannel(f, slow ? 0.5f : 0.0f) << 16 | fadeChannel(f, slow ? 0.0f : 0.5f) << 8;
    addRect(out, x, 0, x + b - 1, bar, colour);
    // Only the leftmost bar at the maximum gets the label. As m starts at 0, a ring of negative
    // values gets none.
    if (!labelled && v >= m) {
      labelled = true;
      addText(out, x + (b - 2) / 2, bar > g / 2 ? bar : g / 2, onRight ? 1 : -1, -1, 0xffffffff, "%d", v);
    }
  }
}

void buildStats(OverlayItems& out, int W, int H, const StatsInputs& in) {
  const int ch = fontCellHeight, fs = fontScale, L = ch * fs, h = ch / 2;
  const RingFigures frame = ringFigures(in.frameTimes), update = ringFigures(in.updateTimes),
                    gpu = ringFigures(in.gpuLoads);
  const int s = in.updateStepMicros;
  buildTimeGraph(out, W, H, in.frameTimes, in.frameIndex, s, s, true);
  // The scale follows the average, at least 1000 but at most one step. With s = 16667 and an
  // average of 400, r is 1000 and the full height 2000, so the threshold band is left out.
  int r = update.average > 1000 ? update.average : 1000;
  if (s < r) r = s;
  buildTimeGraph(out, W, H, in.updateTimes, in.updateIndex, r, s, false);
  addRect(out, W - 12 * L, H - 14 * L, W, H, 0x40000000);
  const int label = W - 11 * L;
  const uint32_t white = 0xffffffff;
  addText(out, W, H, 1, 1, white, "%d", in.framesPerSecond);
  addText(out, label, H, -1, 1, white, "FPS");
  addText(out, label, H - 3 * L, -1, 0, white, "frame\ntime");
  addText(out, W, H - (ch + h) * fs, 1, 1, white, "%02d", frame.maximum);
  addText(out, W, H - (2 * ch + h) * fs, 1, 1, white, "%02d", frame.average);
  addText(out, W, H - (3 * ch + h) * fs, 1, 1, white, "%02d", frame.minimum);
  addText(out, label, H - (6 * ch + h) * fs, -1, 0, white, "update\ntime");
  addText(out, W, H - 5 * L, 1, 1, white, "%02d", update.maximum);
  addText(out, W, H - 6 * L, 1, 1, white, "%02d", update.average);
  addText(out, W, H - 7 * L, 1, 1, white, "%02d", update.minimum);
  addText(out, label, H - 9 * L, -1, 0, white, "tex\nmem");
  // A driver that reports no video memory gets no made-up figure.
  if (in.videoMemoryKnown)
    addText(out, W, H - (8 * ch + h) * fs, 1, 1, white, "%3d MB", int(in.freeVideoMemory >> 20));
  else
    addText(out, W, H - (8 * ch + h) * fs, 1, 1, white, "  ? MB");
  if (gpu.maximum >= 0) {
    addText(out, label, H - (11 * ch + h) * fs, -1, 0, white, "GPU\nload");
    addText(out, W, H - 10 * L, 1, 1, white, "%3d%%", gpu.maximum);
    addText(out, W, H - 11 * L, 1, 1, white, "%3d%%", gpu.average);
    addText(out, W, H - 12 * L, 1, 1, white, "%3d%%", gpu.minimum);
  }
}

void drawOverlayItems(const OverlayItems& items) {
  for (int i = 0; i < items.size(); ++i) {
    const OverlayItem& it = items[i];
    if (it.text[0])
      drawText(it.text, -1, it.x0, it.y0, it.alignX, it.alignY, it.argb);
    else
      fillRect(it.x0, it.y0, it.x1, it.y1, it.argb);
  }
}

void drawErrorMessage() {
  const char* message = getErrorMessage();
  if (!*message) return;
  const int W = backbuf_width, H = backbuf_height;
  pushFontState();
  fontScale = 2;
  fillRect(0, H - 12 * fontCellHeight, W, H, 0xcc660000);
  drawText(message, -1, W / 2, H - fontCellHeight, 0, 1, 0xffffee00);
  popFontState();
}

void drawTimeGraph(const int32_t* ring, int writePos, int range, int threshold, bool onRight) {
  static OverlayItems items;
  // The static list persists between calls, so without this the previous call's items would be
  // drawn again.
  items.clear();
  buildTimeGraph(items, backbuf_width, backbuf_height, ring, writePos, range, threshold, onRight);
  drawOverlayItems(items);
}

void drawStatsOverlay(const StatsInputs& in) {
  static OverlayItems items;
  pushFontState();
  lineSpacing = charSpacing = 0;
  // Aims at 40 lines per screen height: 1440 pixels with 16-pixel cells give 2, while 600 give 0,
  // raised to 1. This must precede buildStats, which reads fontScale.
  fontScale = backbuf_height / (fontCellHeight * 40);
  if (fontScale < 1) fontScale = 1;
  items.clear();
  buildStats(items, backbuf_width, backbuf_height, in);
  drawOverlayItems(items);
  popFontState();
}

void addDebugText(const char* format, ...) {
  DebugLine& line = debugTextLines.push();
  va_list args;
  va_start(args, format);
  vsnprintf(line.text, sizeof line.text, format, args);
  va_end(args);
  // Trimming comes last because line refers into the array that remove changes.
  if (debugTextLines.size() > kMaxDebugLines) debugTextLines.remove(0, debugTextLines.size() - kMaxDebugLines);
}

void clearDebugText() {
  debugTextLines.clear();
  alignedFree(debugTextLines.data);
  debugTextLines.data = nullptr;
  debugTextLines.capacity = 0;
}

void drawDebugText() {
  const int n = debugTextLines.size();
  if (n == 0) return;
  pushFontState();
  fontScale = 2;
  // The newest line is the lowest: three lines with 16-pixel cells go to y = 96, 64 and 32.
  for (int i = 0; i < n; ++i)
    drawText(debugTextLines[i].text, -1, 2 * fontCellHeight, 2 * fontCellHeight * (n - i), -1, -1, 0xffffffff);
  popFontState();
}

int debugTextCount() { return debugTextLines.size(); }
// i must be from 0 to debugTextCount() - 1; the pointer is good only until the lines change.
const char* debugTextLine(int i) { return debugTextLines[i].text; }
