/*
 * Gathers the main loop's rings, the frame rate and the video memory figures into one struct and
 * hands it to the overlay.
 */
#include "game/stats.h"

#include "engine/d3d_device.h"
#include "game/main_loop.h"

static_assert(STATS_RING_SIZE == STATS_GRAPH_BARS, "one bar per ring entry");

void drawStats() {
  const bool known = video_memory_known();
  // Free memory is queried only when the driver reports it; otherwise the 0 goes with known =
  // false.
  const StatsInputs in = {frameTimeRing,   frameRingIndex,       updateTimeRing, updateRingIndex,
                          gpuLoadRing,     framesPerSecond,      getUpdateStepMicros(),
                          known,           known ? get_free_video_memory() : 0};
  drawStatsOverlay(in);
}
