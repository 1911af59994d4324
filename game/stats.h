#pragma once
// The statistics overlay of the frame: the main loop's timing and GPU-load rings, the frame
// rate and the free video memory (engine/overlays.h draws it).
#include "engine/overlays.h"

void drawStats();
