#pragma once
// The graphics card's activity in percent, read through the vendor display library when it is
// installed (loaded at run time by name); without it the reader is absent and nothing else
// changes.
#include <cstddef>

// True when the library is loaded and started (also on a second call).
bool initGpuLoad();
// Activity of adapter 0; false (percent unchanged) when not available.
bool getGpuLoad(int* percent);
void shutdownGpuLoad();  // harmless without a library
// The allocation callback handed to the library: blocks from the aligned heap, which the
// library keeps until it is stopped; they are freed when it has been unloaded.
void* adlMemoryAlloc(int size);

// The library names tried, in order (tests point them elsewhere).
extern const char* gpuLoadLibraryNames[2];
