#pragma once
// The launcher's pixel buffer: screenWidth x screenHeight pixels 0xAARRGGBB in top-down rows
// without gaps (pitch 4 x screenWidth). The renderer reports this size as the screen's and the
// input queue clamps pointer positions to it.
#include <cstdint>

#include "cont/DynArray.h"

extern DynArray<uint32_t> screenBuffer;
extern int screenWidth, screenHeight;  // 0 until the first paint

// Sizes below 1 become 1. Kept pixels keep their values, new ones are 0; logs the new size.
void resizeScreenBuffer(int width, int height);
void clearScreenBuffer(uint32_t colour);
// Frees the storage; the size goes back to 0 x 0.
void freeScreenBuffer();
