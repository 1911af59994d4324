// The machine-independent elementary functions against long-double references: every result
// within 1 ulp over the argument ranges the simulation uses (and beyond), the special values,
// and the vector exp agreeing bit for bit with the scalar one.
#include "foundation/fmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Distance of a float result from the true value, in units of the float spacing at the true
// value (the spacing of the binade it falls in; the smallest denormal step below the normals).
double ulpError(float got, long double ref) {
  if (std::isnan(ref)) return std::isnan(got) ? 0.0 : 1e9;
  if (std::isinf(ref)) return got == (float)ref ? 0.0 : 1e9;
  const long double a = std::fabs(ref);
  int e;
  std::frexp((double)a, &e);
  long double ulp = std::ldexp(1.0L, e - 24);
  if (ulp < std::ldexp(1.0L, -149)) ulp = std::ldexp(1.0L, -149);
  // beyond the largest float a result rounds to infinity: measure against the largest float
  if (a > (long double)std::numeric_limits<float>::max() && std::isinf(got)) return 0.0;
  return (double)(std::fabs((long double)got - ref) / ulp);
}

// Every k-th float bit pattern between two floats of one sign, both ends included.
void forFloats(float from, float to, uint32_t stride, const std::function<void(float)>& f) {
  uint32_t a = bitsOf(from) & 0x7fffffffu, b = bitsOf(to) & 0x7fffffffu;
  const uint32_t sign = bitsOf(from) & 0x80000000u;
  if (a > b) std::swap(a, b);
  for (uint64_t i = a; i <= b; i += stride) {
    const uint32_t bits = (uint32_t)i | sign;
    float x;
    std::memcpy(&x, &bits, sizeof x);
    f(x);
  }
  const uint32_t last = b | sign;
  float x;
  std::memcpy(&x, &last, sizeof x);
  f(x);
}

struct Range {
  float from, to;
  uint32_t stride;
};

}  // namespace

TEST(FMath, ExpWithinOneUlp) {
  // Erosion tints take e^(-2 share) for shares from 0 up; the whole domain is covered anyway,
  // from overflow down to the last denormal.
  const Range ranges[] = {
      {-0.0f, -1.0f, 97},   {-1.0f, -20.0f, 31},   {-20.0f, -110.0f, 311},
      {0.0f, 1.0f, 97},     {1.0f, 89.0f, 311},    {-1e-30f, -1e-45f, 4099},
  };
  double worst = 0;
  float worstAt = 0;
  for (const Range& r : ranges)
    forFloats(r.from, r.to, r.stride, [&](float x) {
      const double e = ulpError(expF(x), std::exp((long double)x));
      if (e > worst) worst = e, worstAt = x;
    });
  EXPECT_LE(worst, 1.0) << "at " << worstAt;
}

TEST(FMath, SinCosWithinOneUlp) {
  // Angles 2 pi u of the erosion and the faults, the wyvern's headings around atan2, rotations
  // of the camera and stones; then far out, where the reduction by pi/2 is under strain.
  const Range ranges[] = {
      {0.0f, 6.2831855f, 211}, {-0.0f, -4.8f, 211}, {6.3f, 1000.0f, 1009}, {-1000.0f, -65536.0f, 1009},
      {1e-30f, 1e-3f, 4099},
  };
  double worst = 0;
  float worstAt = 0;
  for (const Range& r : ranges)
    forFloats(r.from, r.to, r.stride, [&](float x) {
      float s, c;
      sinCosF(x, &s, &c);
      const double e = std::max(ulpError(s, std::sin((long double)x)), ulpError(c, std::cos((long double)x)));
      if (e > worst) worst = e, worstAt = x;
      ASSERT_EQ(bitsOf(s), bitsOf(sinF(x)));
      ASSERT_EQ(bitsOf(c), bitsOf(cosF(x)));
    });
  EXPECT_LE(worst, 1.0) << "at " << worstAt;
}

TEST(FMath, Atan2WithinOneUlp) {
  // Directions of every length and quadrant: a ring of points, plus ratios near 0 and 1 and
  // lengths from tiny to huge.
  double worst = 0;
  float wy = 0, wx = 0;
  auto check = [&](float y, float x) {
    const double e = ulpError(atan2F(y, x), std::atan2((long double)y, (long double)x));
    if (e > worst) worst = e, wy = y, wx = x;
  };
  for (int i = 0; i < 200000; i++) {
    const long double a = (long double)i * 3.14159265358979323846L / 100000.0L;
    const float r = (float)std::ldexp(1.0, (i % 61) - 30);
    check((float)(r * std::sin(a)), (float)(r * std::cos(a)));
  }
  forFloats(1e-20f, 1e20f, 40009, [&](float y) {
    check(y, 1.0f);
    check(-y, -3.0f);
    check(1.0f, y);
    check(y, y * 1.0000001f);
  });
  EXPECT_LE(worst, 1.0) << "at (" << wy << ", " << wx << ")";
}

TEST(FMath, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float pi = 3.14159265f, halfPi = 1.57079633f, quarterPi = 0.785398163f, threeQuarterPi = 2.35619449f;
  EXPECT_EQ(expF(0.0f), 1.0f);
  EXPECT_EQ(expF(-0.0f), 1.0f);
  EXPECT_EQ(expF(-inf), 0.0f);
  EXPECT_EQ(expF(inf), inf);
  EXPECT_EQ(expF(89.0f), inf);
  EXPECT_EQ(expF(-104.0f), 0.0f);
  EXPECT_GT(expF(-103.0f), 0.0f);  // a denormal
  EXPECT_TRUE(std::isnan(expF(nan)));
  EXPECT_EQ(expF(1.0f), 2.7182817f);

  EXPECT_EQ(bitsOf(sinF(-0.0f)), bitsOf(-0.0f));
  EXPECT_EQ(sinF(0.0f), 0.0f);
  EXPECT_EQ(cosF(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(sinF(inf)) && std::isnan(cosF(-inf)) && std::isnan(sinF(nan)));

  const struct {
    float y, x, want;
  } atan2Cases[] = {
      {0.0f, 1.0f, 0.0f},     {-0.0f, 1.0f, -0.0f},    {0.0f, -0.0f, pi},       {-0.0f, -0.0f, -pi},
      {0.0f, 0.0f, 0.0f},     {1.0f, 0.0f, halfPi},    {-1.0f, -0.0f, -halfPi}, {0.0f, -2.0f, pi},
      {inf, inf, quarterPi},  {inf, -inf, threeQuarterPi}, {-inf, 5.0f, -halfPi},   {3.0f, -inf, pi},
      {-3.0f, inf, -0.0f},    {1.0f, 1.0f, pi / 4},    {-1.0f, -1.0f, -3 * pi / 4},
  };
  for (const auto& c : atan2Cases) {
    const float got = atan2F(c.y, c.x);
    EXPECT_EQ(bitsOf(got), bitsOf(c.want)) << c.y << ", " << c.x << " gave " << got;
  }
  EXPECT_TRUE(std::isnan(atan2F(nan, 1.0f)) && std::isnan(atan2F(1.0f, nan)));
}

TEST(FMath, VectorExpIsTheScalarExpPerLane) {
  forFloats(-0.0f, -30.0f, 100003, [](float x) {
    const float lanes[4] = {x, x * 0.5f, -x, x * 3.0f};
    alignas(16) float out[4];
    _mm_store_ps(out, exp4f(_mm_loadu_ps(lanes)));
    for (int k = 0; k < 4; k++) ASSERT_EQ(bitsOf(out[k]), bitsOf(expF(lanes[k]))) << lanes[k];
  });
}
