#include "foundation/timer.h"

#include "platform/win32.h"

int64_t tickFrequency = 0;
double secondsPerTick = 0.0;

namespace {
// ticks * unit / tickFrequency truncated toward zero, split so that the product cannot
// overflow: with a nanosecond counter, ticks * 1 000 000 would overflow after 2.5 hours.
int64_t scaleTicks(int64_t ticks, int64_t unit) {
  if (tickFrequency <= 0) return 0;
  const int64_t whole = ticks / tickFrequency;
  const int64_t rest = ticks % tickFrequency;
  return whole * unit + rest * unit / tickFrequency;
}
}  // namespace

void initTimer() {
  LARGE_INTEGER f;
  tickFrequency = QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1000000000;
  secondsPerTick = 1.0 / (double)tickFrequency;
}

int64_t getTicks() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

int64_t getTickFrequency() { return tickFrequency; }
int64_t msToTicks(int ms) { return (int64_t)ms * tickFrequency / 1000; }
int64_t ticksToMs(int64_t ticks) { return scaleTicks(ticks, 1000); }
int64_t ticksToUs(int64_t ticks) { return scaleTicks(ticks, 1000000); }
double ticksToSeconds(int64_t ticks) { return (double)ticks * secondsPerTick; }
