/*
 * Checks a 64-bit linear congruential generator against fixed reference values. A draw multiplies
 * the state, adds a constant modulo 2^64 and returns the upper half of the new state. The tests
 * run that step backwards to build a state whose next draw is a chosen number, which lets them
 * probe float rounding at exact inputs.
 */
#include "foundation/gameRnd.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint64_t MUL_INVERSE = 0xC097EF87329E28A5ull;  // MULTIPLIER^-1 mod 2^64
static_assert(Random::MULTIPLIER * MUL_INVERSE == 1);

// A generator whose next draw returns u (low half of the new state zero).
Random drawingNext(uint32_t u) {
  // The wanted new state has u in its upper half. Subtracting the increment and multiplying by the
  // inverse undoes one step, with unsigned wrap-around doing the modulo.
  uint64_t target = (uint64_t)u << 32;
  return Random{(target - Random::INCREMENT) * MUL_INVERSE};
}

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(GameRnd, StartsAtLoadState) { EXPECT_EQ(gameRnd.state, 12345u); }

TEST(GameRnd, FromStateZero) {
  // With state zero the product vanishes, so the new state is the increment itself.
  Random r{0};
  EXPECT_EQ(r.next(), 0x14057B7Eu);
  EXPECT_EQ(r.state, 0x14057B7EF767814Full);
}

TEST(GameRnd, SequenceFromLoadState) {
  // Reference values from 64-bit modular arithmetic done independently.
  const uint64_t states[] = {0x1c0d57f10c894254ull, 0x43f04a6ece53d613ull, 0xe2b8410510668fa6ull,
                             0xd5f2e30a9e501b7dull, 0x535c8ea8a4e05948ull, 0x8f7b1bac9609eaf7ull};
  Random r{12345};
  for (uint64_t s : states) {
    EXPECT_EQ(r.next(), (uint32_t)(s >> 32));
    EXPECT_EQ(r.state, s);
  }
}

TEST(GameRnd, EveryOperationIsOneDraw) {
  Random ref{777};
  ref.next();
  Random a{777}, b{777}, c{777};
  a.nextFloat();
  b.nextSigned();
  c.range(-3.0f, 8.0f);
  EXPECT_EQ(a.state, ref.state);
  EXPECT_EQ(b.state, ref.state);
  EXPECT_EQ(c.state, ref.state);
}

TEST(GameRnd, FloatDrawsAtTheEnds) {
  struct Case {
    uint32_t u;
    float f;       // nextFloat
    float signed_; // nextSigned
    float range;   // range(-1, 0)
  };
  // Floats just below 2^32 are 256 apart. 0xFFFFFF7F lies 127 above 0xFFFFFF00 and rounds down,
  // giving 1 - 2^-24, while 0xFFFFFF80 is a tie and goes up, so 1.0 is a possible draw.
  const Case cases[] = {
      {0x00000000u, 0.0f, -1.0f, -1.0f},
      {0x80000000u, 0.5f, 0.0f, -0.5f},
      {0xFFFFFF7Fu, 0.99999994f, 0.99999988f, -0x1p-24f},  // largest float below 1
      {0xFFFFFF80u, 1.0f, 1.0f, 0.0f},                     // rounds up to 2^32
      {0xFFFFFFFFu, 1.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    Random r = drawingNext(c.u);
    Random copy = r;
    EXPECT_EQ(copy.next(), c.u);
    EXPECT_EQ(bits(drawingNext(c.u).nextFloat()), bits(c.f));
    EXPECT_EQ(bits(drawingNext(c.u).nextSigned()), bits(c.signed_));
    EXPECT_EQ(bits(drawingNext(c.u).range(-1.0f, 0.0f)), bits(c.range));
  }
}

TEST(GameRnd, FloatDrawStaysInUnitInterval) {
  Random r{12345};
  for (int i = 0; i < 100000; i++) {
    float f = r.nextFloat();
    ASSERT_GE(f, 0.0f);
    ASSERT_LE(f, 1.0f);
  }
}

}  // namespace
