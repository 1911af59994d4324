#pragma once
// High-resolution tick counter and conversions (64-bit integer arithmetic, truncating).
#include <cstdint>

extern int64_t tickFrequency;  // ticks per second, set by initTimer
extern double secondsPerTick;  // 1 / tickFrequency

// Reads the counter frequency; runs first thing at start-up (the conversions need it).
void initTimer();
int64_t getTicks();
int64_t getTickFrequency();
int64_t msToTicks(int ms);
// ticks * 1000 / frequency and ticks * 1 000 000 / frequency, without overflow for any
// tick count the counter can reach.
int64_t ticksToMs(int64_t ticks);
int64_t ticksToUs(int64_t ticks);
double ticksToSeconds(int64_t ticks);
