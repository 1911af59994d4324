#pragma once
// Screen-level overlays drawn inside the frame's text batch, in bottom-up back-buffer pixels:
// the error bar, the statistics overlay (two time graphs along the bottom edge and a figures
// panel in the top-right corner) and the debug text lines.
#include <cstdint>

#include "cont/DynArray.h"

constexpr int STATS_GRAPH_BARS = 200;

// What the statistics overlay shows; the rings hold STATS_GRAPH_BARS entries each and a write
// position names the oldest entry.
struct StatsInputs {
  const int32_t* frameTimes;  // microseconds per presented frame
  int frameIndex;
  const int32_t* updateTimes;  // microseconds per update step
  int updateIndex;
  const int32_t* gpuLoads;  // percent, -1 where no figure was available
  int framesPerSecond;
  int updateStepMicros;
  bool videoMemoryKnown;
  uint64_t freeVideoMemory;  // bytes
};

// A rectangle or a text of an overlay, in drawing order.
struct OverlayItem {
  int x0, y0, x1, y1;  // a text's position is (x0, y0)
  int alignX, alignY;
  uint32_t argb;
  char text[16];  // empty: a rectangle
};
typedef DynArray<OverlayItem> OverlayItems;

struct RingFigures {
  int maximum, minimum, average;  // average = (sum + 100) / 200
};
RingFigures ringFigures(const int32_t* ring);

// The overlays as items at the current font state (fontCellHeight, fontScale) for a W x H
// back buffer; drawStats sets the font state first.
void buildTimeGraph(OverlayItems& out, int W, int H, const int32_t* ring, int writePos, int range, int threshold,
                    bool onRight);
void buildStats(OverlayItems& out, int W, int H, const StatsInputs& in);
void drawOverlayItems(const OverlayItems& items);

void drawErrorMessage();  // the band while the error text is not empty
void drawTimeGraph(const int32_t* ring, int writePos, int range, int threshold, bool onRight);
void drawStatsOverlay(const StatsInputs& in);

// At most 100 lines of up to 127 characters; the oldest go first.
void addDebugText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clearDebugText();
void drawDebugText();
int debugTextCount();
const char* debugTextLine(int i);
