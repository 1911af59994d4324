/*
 * Holds the launcher's pixels and their dimensions, which change together so that rows computed
 * from the width stay inside the storage.
 */
#include "launcher/screenBuffer.h"

#include "foundation/heap.h"
#include "foundation/log.h"

DynArray<uint32_t> screenBuffer;
int screenWidth = 0, screenHeight = 0;

void resizeScreenBuffer(int w, int h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w == screenWidth && h == screenHeight) return;
  // The pixel count is an int: a client area beyond it is no real window.
  const long long n = (long long)w * h;
  // Checked before anything is stored, so a fatal exit finds the old size and buffer still
  // matching. 16384 x 16384 just passes.
  if (n > (1 << 28)) fatalError("screen buffer of %dx%d pixels is too large", w, h);
  screenWidth = w;
  screenHeight = h;
  screenBuffer.resize((int)n);
  logMessage("resized screen buffer to %dx%d", w, h);
}

void clearScreenBuffer(uint32_t colour) {
  for (int i = 0; i < screenBuffer.size(); ++i) screenBuffer[i] = colour;
}

void freeScreenBuffer() {
  screenBuffer.clear();
  alignedFree(screenBuffer.data);
  screenBuffer.data = nullptr;
  screenBuffer.capacity = 0;
  // With zero sizes, a later resize to the same dimensions allocates again instead of returning
  // early.
  screenWidth = 0;
  screenHeight = 0;
}
