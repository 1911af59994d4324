#pragma once
// Elementary functions built from IEEE basic operations only (+, -, *, /, sqrt, conversions),
// evaluated in double precision and rounded once to float. The C library picks an FMA or a plain
// code path at run time, so its results may differ between processors; these give the same bits
// on every x86-64 machine, as long as the files using them are compiled without contraction
// (-ffp-contract=off, which the simulation libraries set).
//
// Accuracy: within 1 ulp of the true value (in practice correctly rounded) for
//   expF     every float argument (results overflow to inf above 88.72, reach 0 below -103.98);
//   sinF/cosF |x| <= 65536;
//   atan2F   every pair of floats.
#include <emmintrin.h>

#include <cstdint>

namespace fmath_detail {

// 1.5 * 2^52: adding and subtracting it rounds a double of magnitude below 2^51 to an integer
// (nearest, ties to even), and the sum's low bits hold that integer.
constexpr double kRoundMagic = 6755399441055744.0;

// e^x for two doubles in [-150, 89] (the caller clamps). x = n ln2 + r with |r| <= ln2/2 and
// ln2 split so that n * ln2Hi is exact; e^r by its Taylor series to degree 9 (truncation below
// 7e-12 relative, far below the float result's half ulp of 6e-8), evaluated in Estrin's order;
// 2^n from the exponent bits.
inline __m128d exp2d(__m128d x) {
  const __m128d magic = _mm_set1_pd(kRoundMagic);
  const __m128d t = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(1.4426950408889634)), magic);
  const __m128d n = _mm_sub_pd(t, magic);
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(6.93147180369123816490e-01))),
                               _mm_mul_pd(n, _mm_set1_pd(1.90821492927058770002e-10)));
  const __m128d r2 = _mm_mul_pd(r, r), r4 = _mm_mul_pd(r2, r2), r8 = _mm_mul_pd(r4, r4);
  auto pair = [&](double a, double b) { return _mm_add_pd(_mm_set1_pd(a), _mm_mul_pd(r, _mm_set1_pd(b))); };
  const __m128d p01 = pair(1.0, 1.0), p23 = pair(1.0 / 2, 1.0 / 6), p45 = pair(1.0 / 24, 1.0 / 120);
  const __m128d p67 = pair(1.0 / 720, 1.0 / 5040), p89 = pair(1.0 / 40320, 1.0 / 362880);
  const __m128d lo = _mm_add_pd(p01, _mm_mul_pd(r2, p23));
  const __m128d mid = _mm_add_pd(p45, _mm_mul_pd(r2, p67));
  const __m128d p = _mm_add_pd(_mm_add_pd(lo, _mm_mul_pd(r4, mid)), _mm_mul_pd(r8, p89));
  // n is in [-217, 129]: 2^n is a normal double. The sum's low 64 bits are magic + n; shifted
  // by 52 only n + 1023 survives in the exponent field.
  const __m128i scale = _mm_slli_epi64(_mm_add_epi64(_mm_castpd_si128(t), _mm_set1_epi64x(1023)), 52);
  return _mm_mul_pd(p, _mm_castsi128_pd(scale));
}

// Clamp that keeps NaN: max/min return their second operand when either is NaN.
inline __m128d clampExpArg(__m128d x) {
  return _mm_min_pd(_mm_set1_pd(89.0), _mm_max_pd(_mm_set1_pd(-150.0), x));
}

}  // namespace fmath_detail

// e^x of each lane of four floats.
inline __m128 exp4f(__m128 v) {
  using namespace fmath_detail;
  const __m128d lo = exp2d(clampExpArg(_mm_cvtps_pd(v)));
  const __m128d hi = exp2d(clampExpArg(_mm_cvtps_pd(_mm_movehl_ps(v, v))));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// e^x; the same bits as a lane of exp4f.
inline float expF(float x) {
  using namespace fmath_detail;
  return _mm_cvtss_f32(_mm_cvtpd_ps(exp2d(clampExpArg(_mm_set1_pd((double)x)))));
}

// sin x and cos x together.
void sinCosF(float x, float* s, float* c);
float sinF(float x);
float cosF(float x);
// The angle of (x, y) in [-pi, pi], with the C library's signed-zero and infinity cases.
float atan2F(float y, float x);
