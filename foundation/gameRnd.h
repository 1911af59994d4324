#pragma once
// The game's one random stream: a 64-bit linear congruential generator whose draw is the high
// half of the new state. Every random decision of world generation and gameplay draws from
// gameRnd in program order, so a given state always gives the same world.
//
// Each call below is exactly one draw. C++ leaves the order of evaluation of function arguments
// (and of the operands of most operators) unspecified: never put two draws in one expression,
// e.g. Vec4(gameRnd.nextSigned(), gameRnd.nextSigned(), ...). Draw into named locals, one
// statement each, in the order the algorithm states.
#include <cstdint>

struct Random {
  static constexpr uint64_t MULTIPLIER = 0x5851F42D4C957F2Dull;
  static constexpr uint64_t INCREMENT = 0x14057B7EF767814Full;

  uint64_t state;

  // Advances the state; returns its high 32 bits.
  uint32_t next() {
    state = state * MULTIPLIER + INCREMENT;  // unsigned: wraps modulo 2^64
    return (uint32_t)(state >> 32);
  }
  // next() rounded to single precision times 2^-32: in [0, 1]. Draws from 0xFFFFFF80 up round
  // to 2^32, so exactly 1.0 is possible and range() can return its upper end.
  float nextFloat() { return (float)next() * 0x1p-32f; }
  // 2 nextFloat() - 1: in [-1, 1].
  float nextSigned() { return 2.0f * nextFloat() - 1.0f; }
  // a + nextFloat() (b - a): between a and b, both included.
  float range(float a, float b) { return a + nextFloat() * (b - a); }
};

// State 12345 from program load until start-up seeds it.
extern Random gameRnd;
