/*
 * Checks the conversions between clock ticks and milliseconds, microseconds and seconds, and that
 * ticks advance with real time. Every test calls initTimer first, so each can run alone or in any
 * order.
 */
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include "platform/win32.h"

TEST(Timer, FrequencyAndConversions) {
  initTimer();
  // Later literals such as 1999999 assume one tick per nanosecond, so another frequency stops the
  // test here.
  ASSERT_EQ(getTickFrequency(), 1000000000);
  EXPECT_EQ(tickFrequency, 1000000000);
  EXPECT_DOUBLE_EQ(secondsPerTick, 1e-9);

  const int64_t f = getTickFrequency();
  EXPECT_EQ(msToTicks(50), f / 20);
  EXPECT_EQ(msToTicks(-3), -3 * f / 1000);
  // The largest int gives about 2.1e15 ticks, so the product has to be formed in 64 bits.
  EXPECT_EQ(msToTicks(2147483647), 2147483647LL * 1000000);
  EXPECT_EQ(ticksToMs(f / 20), 50);
  EXPECT_EQ(ticksToMs(1999999), 1);  // truncating
  EXPECT_EQ(ticksToMs(-1999999), -1);  // toward zero
  EXPECT_EQ(ticksToUs(1999), 1);
  EXPECT_EQ(ticksToUs(-1500), -1);
  EXPECT_DOUBLE_EQ(ticksToSeconds(f / 20), 0.05);
}

// ticks * 1 000 000 overflows 64 bits after 2.5 hours of a nanosecond counter.
TEST(Timer, LongSpansDoNotOverflow) {
  initTimer();
  const int64_t threeHours = 3LL * 3600 * getTickFrequency() + 123456789;
  EXPECT_EQ(ticksToUs(threeHours), 3LL * 3600 * 1000000 + 123456);
  EXPECT_EQ(ticksToMs(threeHours), 3LL * 3600 * 1000 + 123);
  // About 3.15e18 ticks still fit in 64 bits, but multiplying them by 1000 first would not.
  const int64_t century = 100LL * 365 * 86400 * getTickFrequency();
  EXPECT_EQ(ticksToMs(century), 100LL * 365 * 86400 * 1000);
  EXPECT_EQ(ticksToUs(-threeHours), -(3LL * 3600 * 1000000 + 123456));
}

TEST(Timer, TicksFollowTheClock) {
  initTimer();
  const int64_t a = getTicks();
  Sleep(20);
  const int64_t b = getTicks();
  // Only a lower bound, because a sleep may last longer than asked.
  EXPECT_GE(ticksToMs(b - a), 20);
  EXPECT_GE(getTicks(), b);
}
