#pragma once
// SSE vector math: Vec4 (one register), Mat4 (four rows), quaternions on Vec4, packed ARGB colours
// and the coordinate operations of the 256 x 256 wrapping world.
//
// Everything is inline and branch-free. Horizontal results (dot products, lengths) come back
// splatted into all four lanes. Only SSE2 is assumed: rounding conversions rely on the default
// MXCSR mode (round to nearest, ties to even), which nothing in the program changes.
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "foundation/fmath.h"

// Side of the world square in cells / world units; x and z wrap, y never does.
constexpr int HMAP_SIZE = 256;

// ---------------------------------------------------------------------------------------------
// Vec4

struct alignas(16) Vec4 {
  __m128 m;

  Vec4() = default;  // lanes left unset on purpose
  Vec4(__m128 v) : m(v) {}
  Vec4(float x, float y, float z, float w) : m(_mm_setr_ps(x, y, z, w)) {}

  static Vec4 zero() { return _mm_setzero_ps(); }
  static Vec4 splat(float s) { return _mm_set1_ps(s); }
  // (s, s, s, w)
  static Vec4 splat3(float s, float w) { return _mm_setr_ps(s, s, s, w); }
  static Vec4 load(const float* p) { return _mm_load_ps(p); }    // p 16-byte aligned
  static Vec4 loadu(const float* p) { return _mm_loadu_ps(p); }  // any alignment

  void store(float* p) const { _mm_store_ps(p, m); }  // p 16-byte aligned
  void storeu(float* p) const { _mm_storeu_ps(p, m); }

  float x() const { return _mm_cvtss_f32(m); }
  float y() const { return _mm_cvtss_f32(_mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1))); }
  float z() const { return _mm_cvtss_f32(_mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2))); }
  float w() const { return _mm_cvtss_f32(_mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 3, 3, 3))); }

  // Lanes as raw 32-bit patterns (masks, packed data).
  uint32_t xBits() const { return (uint32_t)_mm_cvtsi128_si32(_mm_castps_si128(m)); }
  uint32_t yBits() const { return Vec4(yyyy()).xBits(); }
  uint32_t zBits() const { return Vec4(zzzz()).xBits(); }
  uint32_t wBits() const { return Vec4(wwww()).xBits(); }

  void storeX(float* p) const { _mm_store_ss(p, m); }
  void storeY(float* p) const { _mm_store_ss(p, yyyy().m); }
  void storeZ(float* p) const { _mm_store_ss(p, zzzz().m); }
  void storeXYZ(float* px, float* py, float* pz) const {
    storeX(px);
    storeY(py);
    storeZ(pz);
  }

  // Shuffles; the name lists the source lane of each result lane, x first.
  Vec4 xxxx() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 0, 0, 0)); }
  Vec4 yyyy() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1)); }
  Vec4 zzzz() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2)); }
  Vec4 wwww() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 3, 3, 3)); }
  Vec4 yxwz() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)); }
  Vec4 yxww() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 3, 0, 1)); }
  Vec4 zwxy() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)); }
  Vec4 zwxw() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 0, 3, 2)); }
  Vec4 wzyx() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 1, 2, 3)); }
  Vec4 wzyw() const { return _mm_shuffle_ps(m, m, _MM_SHUFFLE(3, 1, 2, 3)); }

  Vec4& operator+=(Vec4 b) { m = _mm_add_ps(m, b.m); return *this; }
  Vec4& operator-=(Vec4 b) { m = _mm_sub_ps(m, b.m); return *this; }
  Vec4& operator*=(Vec4 b) { m = _mm_mul_ps(m, b.m); return *this; }
  Vec4& operator/=(Vec4 b) { m = _mm_div_ps(m, b.m); return *this; }
  Vec4& operator+=(float s) { m = _mm_add_ps(m, _mm_set1_ps(s)); return *this; }
  Vec4& operator-=(float s) { m = _mm_sub_ps(m, _mm_set1_ps(s)); return *this; }
  Vec4& operator*=(float s) { m = _mm_mul_ps(m, _mm_set1_ps(s)); return *this; }
  Vec4& operator/=(float s) { m = _mm_div_ps(m, _mm_set1_ps(s)); return *this; }
};

inline Vec4 splat(float s) { return _mm_set1_ps(s); }

// Arithmetic (lane-wise; scalars are splatted).
inline Vec4 operator-(Vec4 a) { return _mm_sub_ps(_mm_setzero_ps(), a.m); }
inline Vec4 operator+(Vec4 a, Vec4 b) { return _mm_add_ps(a.m, b.m); }
inline Vec4 operator-(Vec4 a, Vec4 b) { return _mm_sub_ps(a.m, b.m); }
inline Vec4 operator*(Vec4 a, Vec4 b) { return _mm_mul_ps(a.m, b.m); }
inline Vec4 operator/(Vec4 a, Vec4 b) { return _mm_div_ps(a.m, b.m); }
inline Vec4 operator+(float s, Vec4 v) { return _mm_add_ps(_mm_set1_ps(s), v.m); }
inline Vec4 operator+(Vec4 v, float s) { return _mm_add_ps(v.m, _mm_set1_ps(s)); }
inline Vec4 operator-(float s, Vec4 v) { return _mm_sub_ps(_mm_set1_ps(s), v.m); }
inline Vec4 operator-(Vec4 v, float s) { return _mm_sub_ps(v.m, _mm_set1_ps(s)); }
inline Vec4 operator*(float s, Vec4 v) { return _mm_mul_ps(_mm_set1_ps(s), v.m); }
inline Vec4 operator*(Vec4 v, float s) { return _mm_mul_ps(v.m, _mm_set1_ps(s)); }
inline Vec4 operator/(Vec4 v, float s) { return _mm_div_ps(v.m, _mm_set1_ps(s)); }

// Bitwise.
inline Vec4 operator&(Vec4 a, Vec4 b) { return _mm_and_ps(a.m, b.m); }
inline Vec4 operator|(Vec4 a, Vec4 b) { return _mm_or_ps(a.m, b.m); }
inline Vec4 operator^(Vec4 a, Vec4 b) { return _mm_xor_ps(a.m, b.m); }
// (not mask) and v: the lanes of v where mask is clear.
inline Vec4 andNot(Vec4 mask, Vec4 v) { return _mm_andnot_ps(mask.m, v.m); }

// Comparisons give lane masks (all ones / all zeros); NaN lanes compare false.
inline Vec4 operator==(Vec4 a, Vec4 b) { return _mm_cmpeq_ps(a.m, b.m); }
inline Vec4 operator<(Vec4 a, Vec4 b) { return _mm_cmplt_ps(a.m, b.m); }
inline Vec4 operator<=(Vec4 a, Vec4 b) { return _mm_cmple_ps(a.m, b.m); }
inline Vec4 operator>(Vec4 a, Vec4 b) { return _mm_cmpgt_ps(a.m, b.m); }
inline Vec4 operator>=(Vec4 a, Vec4 b) { return _mm_cmpge_ps(a.m, b.m); }
inline Vec4 operator==(Vec4 a, float s) { return _mm_cmpeq_ps(a.m, _mm_set1_ps(s)); }
inline Vec4 operator<(Vec4 a, float s) { return _mm_cmplt_ps(a.m, _mm_set1_ps(s)); }
inline Vec4 operator<=(Vec4 a, float s) { return _mm_cmple_ps(a.m, _mm_set1_ps(s)); }
inline Vec4 operator>(Vec4 a, float s) { return _mm_cmpgt_ps(a.m, _mm_set1_ps(s)); }
inline Vec4 operator>=(Vec4 a, float s) { return _mm_cmpge_ps(a.m, _mm_set1_ps(s)); }

// Sign bits of the lanes, bit 0 from x.
inline int moveMask(Vec4 v) { return _mm_movemask_ps(v.m); }
// (mask and a) or (not mask and b).
inline Vec4 select(Vec4 mask, Vec4 a, Vec4 b) {
  return _mm_or_ps(_mm_and_ps(mask.m, a.m), _mm_andnot_ps(mask.m, b.m));
}

// Where a lane of either input is NaN, the lane of b is taken.
inline Vec4 min(Vec4 a, Vec4 b) { return _mm_min_ps(a.m, b.m); }
inline Vec4 max(Vec4 a, Vec4 b) { return _mm_max_ps(a.m, b.m); }
inline Vec4 abs(Vec4 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v.m); }
inline Vec4 sqrt(Vec4 v) { return _mm_sqrt_ps(v.m); }
// Approximate 1/sqrt (relative error below 2^-12). Computed in software rather than with
// rsqrtps, whose estimate differs between processor makers: gameplay results must not depend on
// the machine. Special values follow rsqrtps: +-0 and denormals give +-inf, +inf gives 0,
// negative values and NaN give NaN.
inline Vec4 rsqrt(Vec4 v) {
  const __m128 x = v.m;
  const __m128 half = _mm_mul_ps(x, _mm_set1_ps(0.5f));
  const __m128 threeHalves = _mm_set1_ps(1.5f);
  // Bit-pattern estimate, then two Newton steps; (half y) y keeps the products out of the
  // denormal range at both ends of the float range.
  __m128 y = _mm_castsi128_ps(
      _mm_sub_epi32(_mm_set1_epi32(0x5F375A86), _mm_srli_epi32(_mm_castps_si128(x), 1)));
  y = _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, y), y)));
  y = _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(half, y), y)));
  const __m128 signBit = _mm_set1_ps(-0.0f);
  const __m128 inf = _mm_castsi128_ps(_mm_set1_epi32(0x7F800000));
  const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(signBit, x), _mm_set1_ps(1.17549435e-38f));
  Vec4 r = select(_mm_cmplt_ps(x, _mm_setzero_ps()), Vec4(_mm_set1_ps(NAN)), Vec4(y));
  r = andNot(_mm_cmpeq_ps(x, inf), r);
  return select(tiny, Vec4(_mm_or_ps(_mm_and_ps(x, signBit), inf)), r);
}
// Each lane clamped to [0, 1]; a NaN lane becomes 1.
inline Vec4 saturate(Vec4 v) {
  return _mm_max_ps(_mm_min_ps(v.m, _mm_set1_ps(1.0f)), _mm_setzero_ps());
}
inline Vec4 lerp(Vec4 a, Vec4 b, Vec4 t) { return (b - a) * t + a; }
inline Vec4 lerp(Vec4 a, Vec4 b, float t) { return (b - a) * t + a; }

// ---------------------------------------------------------------------------------------------
// Integer lanes and conversions

struct alignas(16) Vec4i {
  __m128i m;

  Vec4i() = default;
  Vec4i(__m128i v) : m(v) {}
  Vec4i(int32_t x, int32_t y, int32_t z, int32_t w) : m(_mm_setr_epi32(x, y, z, w)) {}

  int32_t x() const { return _mm_cvtsi128_si32(m); }
  int32_t y() const { return _mm_cvtsi128_si32(_mm_shuffle_epi32(m, _MM_SHUFFLE(1, 1, 1, 1))); }
  int32_t z() const { return _mm_cvtsi128_si32(_mm_shuffle_epi32(m, _MM_SHUFFLE(2, 2, 2, 2))); }
  int32_t w() const { return _mm_cvtsi128_si32(_mm_shuffle_epi32(m, _MM_SHUFFLE(3, 3, 3, 3))); }
  void storeu(int32_t* p) const { _mm_storeu_si128((__m128i*)p, m); }
};

inline Vec4 itof4(Vec4i v) { return _mm_cvtepi32_ps(v.m); }
inline Vec4i ftoi4Trunc(Vec4 v) { return _mm_cvttps_epi32(v.m); }
// Nearest, ties to even. Out-of-range lanes and NaN give INT32_MIN, as the hardware does.
inline Vec4i ftoi4(Vec4 v) { return _mm_cvtps_epi32(v.m); }
// One float rounded to the nearest integer, ties to even (2.5 -> 2, 3.5 -> 4).
inline int32_t ftoi(float s) { return _mm_cvtss_si32(_mm_set_ss(s)); }

// Floor by biased rounding: round(v - 0.4999999106) to nearest, ties to even. Agrees with the
// floor for fractional values, but an exact odd integer of magnitude >= 2 gives the integer below
// it (3 -> 2, -3 -> -4), so a fraction v - floor4(v) lies in [0, 1] and reaches 1 at such
// integers. Terrain interpolation relies on exactly this rule.
inline Vec4i floor4(Vec4 v) {
  const __m128 bias = _mm_castsi128_ps(_mm_set1_epi32(0x3EFFFFFD));  // 0.4999999106
  return _mm_cvtps_epi32(_mm_sub_ps(v.m, bias));
}
inline int32_t floor4(float s) { return floor4(Vec4::splat(s)).x(); }

// e^x per lane, the same on every machine (foundation/fmath.h).
inline Vec4 exp4(Vec4 v) { return exp4f(v.m); }
// Runtime-library arcsine and tangent: for the view only, never in a simulated result.
inline float arcsin(float s) { return (float)std::asin((double)s); }
inline float tangent(float s) { return (float)std::tan((double)s); }

// ---------------------------------------------------------------------------------------------
// Horizontal operations (results in all four lanes)

// (x + y) + (z + w)
inline Vec4 hsum(Vec4 v) {
  Vec4 t = v + v.yxwz();
  return t + t.zwxy();
}
inline Vec4 lengthSq4(Vec4 v) { return hsum(v * v); }
inline Vec4 length4(Vec4 v) { return sqrt(lengthSq4(v)); }
inline Vec4 dot4(Vec4 a, Vec4 b) { return hsum(a * b); }

inline Vec4 maskXYZ() { return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)); }
inline Vec4 maskXZ() { return _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0)); }

// (a.x b.x + a.y b.y) + a.z b.z
inline Vec4 dot3(Vec4 a, Vec4 b) { return hsum((a * b) & maskXYZ()); }
inline Vec4 lengthSq3(Vec4 v) { return dot3(v, v); }
inline Vec4 length3(Vec4 v) { return sqrt(lengthSq3(v)); }

// v / length4(v); the zero vector when the length is exactly 0.
inline Vec4 normalize4(Vec4 v) {
  Vec4 len = length4(v);
  return andNot(len == 0.0f, v / len);
}
// All four lanes divided by length3(v); the zero vector when that length is exactly 0.
inline Vec4 normalize3(Vec4 v) {
  Vec4 len = length3(v);
  return andNot(len == 0.0f, v / len);
}
// All four lanes times rsqrt(lengthSq3(v)); no zero test: a zero vector gives NaN lanes.
inline Vec4 normalize3Fast(Vec4 v) { return v * rsqrt(lengthSq3(v)); }

// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x, 0)
inline Vec4 cross3(Vec4 a, Vec4 b) {
  __m128 a1 = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 0, 2, 1));  // y z x w
  __m128 b1 = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 1, 0, 2));  // z x y w
  __m128 a2 = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 1, 0, 2));
  __m128 b2 = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 0, 2, 1));
  return Vec4(_mm_sub_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2))) & maskXYZ();
}

// ---------------------------------------------------------------------------------------------
// Vec2 (terrain code): x and the second coordinate, which is world z there.

struct Vec2 {
  float x, y;
  Vec2() = default;
  Vec2(float x_, float y_) : x(x_), y(y_) {}
};

inline Vec2 operator-(Vec2 a, Vec2 b) { return Vec2(a.x - b.x, a.y - b.y); }
inline Vec2 operator*(Vec2 a, float s) { return Vec2(a.x * s, a.y * s); }
inline Vec2 operator*(float s, Vec2 a) { return Vec2(s * a.x, s * a.y); }
inline float dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float lengthSq2(Vec2 a) { return dot2(a, a); }
// A zero vector stays zero.
inline Vec2 normalize2(Vec2 a) {
  float l = std::sqrt(lengthSq2(a));
  return l == 0.0f ? Vec2(0.0f, 0.0f) : Vec2(a.x / l, a.y / l);
}
// Perpendicular (-y, x).
inline Vec2 perp2(Vec2 a) { return Vec2(-a.y, a.x); }

// ---------------------------------------------------------------------------------------------
// Mat4: four rows; a row vector v transforms as v.x row0 + v.y row1 + v.z row2 + v.w row3.
// Cameras and objects keep right, up, forward and position in rows 0 to 3.

struct alignas(16) Mat4 {
  Vec4 rows[4];

  Mat4() = default;
  Mat4(Vec4 r0, Vec4 r1, Vec4 r2, Vec4 r3) : rows{r0, r1, r2, r3} {}

  static Mat4 identity() {
    return Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1));
  }
  Vec4& row(int i) { return rows[i]; }
  const Vec4& row(int i) const { return rows[i]; }
  Vec4& operator[](int i) { return rows[i]; }
  const Vec4& operator[](int i) const { return rows[i]; }
  // (row0[i], row1[i], row2[i], row3[i]), i in 0..3.
  Vec4 column(int i) const {
    alignas(16) float r[4][4];
    for (int k = 0; k < 4; k++) rows[k].store(r[k]);
    return Vec4(r[0][i], r[1][i], r[2][i], r[3][i]);
  }
};

// (w row3 + z row2) + (y row1 + x row0)
inline Vec4 transform(Vec4 v, const Mat4& m) {
  return (v.wwww() * m.rows[3] + v.zzzz() * m.rows[2]) +
         (v.yyyy() * m.rows[1] + v.xxxx() * m.rows[0]);
}
// a b: row i is transform(row i of a, b).
inline Mat4 mul(const Mat4& a, const Mat4& b) {
  return Mat4(transform(a.rows[0], b), transform(a.rows[1], b), transform(a.rows[2], b),
              transform(a.rows[3], b));
}
// Adjugate times 1/determinant (one division). A singular matrix is not detected: its entries
// come out infinite or NaN.
Mat4 inverse(const Mat4& m);

Mat4 rotationX(float a);
Mat4 rotationY(float a);
Mat4 rotationZ(float a);
// Depth to [0, 1], w' = z: rows (f/aspect,0,0,0), (0,f,0,0), (0,0,Q,1), (0,0,-Q near,0) with
// f = 1/tan(fovY/2) and Q = far/(far - near).
Mat4 perspective(float fovY, float aspect, float zNear, float zFar);

// ---------------------------------------------------------------------------------------------
// Quaternions: Vec4 (x, y, z vector part, w scalar part).

inline Vec4 quatRotationY(float a) {
  float s, c;
  sinCosF(a * 0.5f, &s, &c);
  return Vec4(0.0f, s, 0.0f, c);
}
// Hamilton product a (x) b, each lane summed left to right as written:
//   x = aw bx + ax bw + ay bz - az by     y = aw by - ax bz + ay bw + az bx
//   z = aw bz + ax by - ay bx + az bw     w = aw bw - ax bx - ay by - az bz
inline Vec4 quatMul(Vec4 a, Vec4 b) {
  const int32_t n = (int32_t)0x80000000;  // sign bit: negates a product exactly
  const Vec4 s1 = _mm_castsi128_ps(_mm_setr_epi32(0, n, 0, n));
  const Vec4 s2 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, n, n));
  const Vec4 s3 = _mm_castsi128_ps(_mm_setr_epi32(n, 0, 0, n));
  Vec4 t0 = a.wwww() * b;                  // (bx, by, bz, bw)
  Vec4 t1 = (a.xxxx() * b.wzyx()) ^ s1;   // (bw, -bz, by, -bx)
  Vec4 t2 = (a.yyyy() * b.zwxy()) ^ s2;   // (bz, bw, -bx, -by)
  Vec4 t3 = (a.zzzz() * b.yxwz()) ^ s3;   // (-by, bx, bw, -bz)
  return ((t0 + t1) + t2) + t3;
}
// The shortest rotation taking direction a to direction b (inputs need not be unit length);
// the zero quaternion when a or b is zero or they point in opposite directions.
inline Vec4 quatArc(Vec4 a, Vec4 b) {
  Vec4 w = sqrt(lengthSq3(a) * lengthSq3(b)) + dot3(a, b);
  return normalize4(select(maskXYZ(), cross3(a, b), w));
}
// Rotation of the unit quaternion q scaled by s in rows 0-2, position (w included) in row 3.
inline Mat4 matFromQuat(Vec4 q, Vec4 position, float s) {
  const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
  return Mat4(s * Vec4(2.0f * (w * w + x * x) - 1.0f, 2.0f * (x * y - w * z),
                       2.0f * (x * z + w * y), 0.0f),
              s * Vec4(2.0f * (x * y + w * z), 2.0f * (w * w + y * y) - 1.0f,
                       2.0f * (y * z - w * x), 0.0f),
              s * Vec4(2.0f * (x * z - w * y), 2.0f * (y * z + w * x),
                       2.0f * (w * w + z * z) - 1.0f, 0.0f),
              position);
}

// ---------------------------------------------------------------------------------------------
// ArgbColor: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7. As a Vec4: x red, y green,
// z blue, w alpha, each in [0, 1].

struct ArgbColor {
  uint32_t argb = 0;

  ArgbColor() = default;
  ArgbColor(uint32_t word) : argb(word) {}
  ArgbColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
      : argb((uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b) {}
  operator uint32_t() const { return argb; }

  uint8_t alpha() const { return (uint8_t)(argb >> 24); }
  uint8_t red() const { return (uint8_t)(argb >> 16); }
  uint8_t green() const { return (uint8_t)(argb >> 8); }
  uint8_t blue() const { return (uint8_t)argb; }
};

// Clamp to [0, 1] (NaN -> 1), scale by 255, round to nearest even, pack.
inline ArgbColor vec4ToColor(Vec4 v) {
  Vec4 s = saturate(v) * 255.0f;
  // bytes in memory order: blue, green, red, alpha
  __m128i i = _mm_cvtps_epi32(_mm_shuffle_ps(s.m, s.m, _MM_SHUFFLE(3, 0, 1, 2)));
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  return ArgbColor((uint32_t)_mm_cvtsi128_si32(i));
}
// (red, green, blue, alpha) / 255, as products with the single-precision 1/255.
inline Vec4 colorToVec4(ArgbColor c) {
  uint32_t w = c.argb;
  __m128i i = _mm_setr_epi32((int32_t)((w >> 16) & 0xFF), (int32_t)((w >> 8) & 0xFF),
                             (int32_t)(w & 0xFF), (int32_t)(w >> 24));
  return _mm_mul_ps(_mm_cvtepi32_ps(i), _mm_set1_ps(1.0f / 255.0f));
}
// c := vec4ToColor(lerp(colorToVec4(c), v, t))
inline void lerpColor(ArgbColor& c, Vec4 v, float t) { c = vec4ToColor(lerp(colorToVec4(c), v, t)); }

// ---------------------------------------------------------------------------------------------
// Torus: x and z wrap with period 256; y and w pass through unchanged.

// x and z of a difference reduced into (-128, 128].
inline Vec4 wrapDelta(Vec4 d) {
  Vec4 t = d * 0.00390625f;
  Vec4 f = (t - itof4(ftoi4Trunc(t))) * 256.0f;
  f = f - ((f > 128.0f) & splat(256.0f));
  f = f + ((f <= -128.0f) & splat(256.0f));
  return select(maskXZ(), f, d);
}
// The copy of v nearest to ref: wrapDelta(v - ref) + ref in x and z.
inline Vec4 wrapNear(Vec4 v, Vec4 ref) { return select(maskXZ(), wrapDelta(v - ref) + ref, v); }
// Position of the current view's camera. The game sets this once the camera exists; until then
// it gives (0, 0, 0, 1), the position row of the identity camera.
extern Vec4 (*viewCameraPos)();
inline Vec4 wrapNearCamera(Vec4 v) { return wrapNear(v, viewCameraPos()); }
// x and z brought into [0, 256), valid for coordinates above -4096: t = v/256 + 16, then
// (t - trunc(t)) 256. The offset quantises x and z to 2^-11 units.
inline Vec4 wrapPos(Vec4 v) {
  Vec4 t = v * 0.00390625f + 16.0f;
  Vec4 f = (t - itof4(ftoi4Trunc(t))) * 256.0f;
  return select(maskXZ(), f, v);
}
// The shift wrapPos applies (0 in y and w).
inline Vec4 wrapOffset(Vec4 v) { return (wrapPos(v) - v) & maskXZ(); }
