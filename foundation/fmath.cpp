#include "foundation/fmath.h"

#include <cmath>
#include <cstring>

namespace {

using fmath_detail::kRoundMagic;

// Nearest integer of a double below 2^51 in magnitude, as a double and in its low bits.
inline double roundMagic(double t, int64_t* bits) {
  const double s = t + kRoundMagic;
  std::memcpy(bits, &s, sizeof s);
  return s - kRoundMagic;
}

// Taylor series of sin and cos for |r| <= pi/4 + a little: truncation below 5e-17.
double sinPoly(double r) {
  const double r2 = r * r;
  double p = -1.0 / 1307674368000.0;            // -1/15!
  p = p * r2 + 1.0 / 6227020800.0;              //  1/13!
  p = p * r2 - 1.0 / 39916800.0;                // -1/11!
  p = p * r2 + 1.0 / 362880.0;                  //  1/9!
  p = p * r2 - 1.0 / 5040.0;
  p = p * r2 + 1.0 / 120.0;
  p = p * r2 - 1.0 / 6.0;
  return r + r * (r2 * p);
}

double cosPoly(double r) {
  const double r2 = r * r;
  double p = 1.0 / 6402373705728000.0;          //  1/18!
  p = p * r2 - 1.0 / 20922789888000.0;          // -1/16!
  p = p * r2 + 1.0 / 87178291200.0;             //  1/14!
  p = p * r2 - 1.0 / 479001600.0;               // -1/12!
  p = p * r2 + 1.0 / 3628800.0;                 //  1/10!
  p = p * r2 - 1.0 / 40320.0;
  p = p * r2 + 1.0 / 720.0;
  p = p * r2 - 1.0 / 24.0;
  p = p * r2 + 0.5;
  return 1.0 - r2 * p;
}

// x = k pi/2 + r. pi/2 in three parts of 33 bits each, so k * part is exact for |k| < 2^20.
double reduceHalfPi(double x, int* quadrant) {
  int64_t bits;
  const double k = roundMagic(x * 6.36619772367581382433e-01, &bits);
  *quadrant = (int)(bits & 3);
  const double r = x - k * 1.57079632673412561417e+00;
  return (r - k * 6.07710050630396597660e-11) - k * 2.02226624879595063154e-21;
}

// atan t for t in [0, 1].
double atanUnit(double t) {
  double base = 0.0;
  if (t > 0.41421356237309503) {  // tan(pi/8): atan t = pi/4 + atan((t - 1)/(t + 1))
    t = (t - 1.0) / (t + 1.0);
    base = 7.85398163397448279e-01;
  }
  // atan u = 2 atan(u / (1 + sqrt(1 + u^2))): |u| <= 0.2 after it
  const double u = t / (1.0 + std::sqrt(1.0 + t * t));
  const double u2 = u * u;
  double p = -1.0 / 23.0;
  for (int k = 21; k >= 3; k -= 2) p = p * u2 + ((k & 2) ? -1.0 : 1.0) / (double)k;
  return base + 2.0 * (u + u * (u2 * p));
}

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;

}  // namespace

void sinCosF(float x, float* s, float* c) {
  int q;
  const double r = reduceHalfPi((double)x, &q);
  const double sr = r == 0.0 ? r : sinPoly(r), cr = cosPoly(r);  // sin(-0) is -0
  double sv, cv;
  switch (q) {
    case 0: sv = sr; cv = cr; break;
    case 1: sv = cr; cv = -sr; break;
    case 2: sv = -sr; cv = -cr; break;
    default: sv = -cr; cv = sr; break;
  }
  *s = (float)sv;
  *c = (float)cv;
}

float sinF(float x) {
  float s, c;
  sinCosF(x, &s, &c);
  return s;
}

float cosF(float x) {
  float s, c;
  sinCosF(x, &s, &c);
  return c;
}

float atan2F(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double ay = std::fabs((double)y), ax = std::fabs((double)x);
  const bool left = std::signbit(x);
  double a;
  if (ay == 0.0) {
    a = left ? kPi : 0.0;
  } else if (std::isinf(ax) && std::isinf(ay)) {
    a = left ? 3.0 * 7.85398163397448279e-01 : 7.85398163397448279e-01;
  } else if (std::isinf(ax) || ay == INFINITY || ax == 0.0) {
    a = std::isinf(ax) ? (left ? kPi : 0.0) : kHalfPi;
  } else {
    a = ay > ax ? kHalfPi - atanUnit(ax / ay) : atanUnit(ay / ax);
    if (left) a = kPi - a;
  }
  const float r = (float)a;
  return std::signbit(y) ? -r : r;
}
