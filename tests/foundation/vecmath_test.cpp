/*
 * Checks the four-lane vector, matrix, quaternion, colour and wrap-around map helpers against
 * worked values. Many comparisons go through sameLanes, which looks at the bits and so fixes the
 * order of additions, the sign of zero and the handling of NaN; nearLanes and nearMat allow a
 * tolerance where rounding may differ. Matrices act on row vectors, with the position in the last
 * row, so the left factor of a product is applied first. Map coordinates repeat every 256 units in
 * x and z, while y and w stay out of the wrapping.
 */
#include "foundation/vecmath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const float NaNf = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// memcpy reads the bit pattern without breaking the aliasing rules, as a pointer cast would.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Lane-by-lane bit equality (distinguishes -0 and 0, matches NaN with NaN).
::testing::AssertionResult sameLanes(Vec4 got, Vec4 want) {
  alignas(16) float g[4], w[4];
  got.store(g);
  want.store(w);
  for (int i = 0; i < 4; i++) {
    // NaNs differ in sign and payload, so any two of them match; all other values must agree bit
    // for bit.
    bool same = bits(g[i]) == bits(w[i]) || (std::isnan(g[i]) && std::isnan(w[i]));
    if (!same)
      return ::testing::AssertionFailure() << "lane " << i << ": got " << g[i] << " want " << w[i]
                                           << " (got (" << g[0] << ", " << g[1] << ", " << g[2]
                                           << ", " << g[3] << "))";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult nearLanes(Vec4 got, Vec4 want, float tol) {
  alignas(16) float g[4], w[4];
  got.store(g);
  want.store(w);
  // The test is written as "not within tolerance", so a NaN difference fails too. Equal infinities
  // also fail, since Inf - Inf is NaN.
  for (int i = 0; i < 4; i++)
    if (!(std::fabs(g[i] - w[i]) <= tol))
      return ::testing::AssertionFailure() << "lane " << i << ": got " << g[i] << " want " << w[i];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult nearMat(const Mat4& got, const Mat4& want, float tol) {
  for (int r = 0; r < 4; r++) {
    // With a tolerance of 0 the values must be equal, but -0 still passes for 0, unlike in
    // sameLanes.
    auto res = nearLanes(got[r], want[r], tol);
    if (!res) return res << " in row " << r;
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Lanes, shuffles, masks

TEST(Vec4, LaneAccessAndShuffles) {
  const Vec4 v(1, 2, 3, 4);
  EXPECT_EQ(v.x(), 1.0f);
  EXPECT_EQ(v.y(), 2.0f);
  EXPECT_EQ(v.z(), 3.0f);
  EXPECT_EQ(v.w(), 4.0f);
  EXPECT_EQ(Vec4(-0.0f, 1, 2, -1).xBits(), 0x80000000u);
  EXPECT_EQ(v.wBits(), bits(4.0f));
  float a, b, c;
  v.storeXYZ(&a, &b, &c);
  // 1 + 20 + 300: a single sum that comes out differently if two outputs are swapped.
  EXPECT_EQ(a + 10 * b + 100 * c, 321.0f);

  struct Case {
    const char* name;
    Vec4 got;
    Vec4 want;
  };
  const Case cases[] = {
      {"xxxx", v.xxxx(), Vec4(1, 1, 1, 1)}, {"yyyy", v.yyyy(), Vec4(2, 2, 2, 2)},
      {"zzzz", v.zzzz(), Vec4(3, 3, 3, 3)}, {"wwww", v.wwww(), Vec4(4, 4, 4, 4)},
      {"yxwz", v.yxwz(), Vec4(2, 1, 4, 3)}, {"yxww", v.yxww(), Vec4(2, 1, 4, 4)},
      {"zwxy", v.zwxy(), Vec4(3, 4, 1, 2)}, {"zwxw", v.zwxw(), Vec4(3, 4, 1, 4)},
      {"wzyx", v.wzyx(), Vec4(4, 3, 2, 1)}, {"wzyw", v.wzyw(), Vec4(4, 3, 2, 4)},
  };
  for (const Case& c : cases) EXPECT_TRUE(sameLanes(c.got, c.want)) << c.name;
}

TEST(Vec4, ScalarFormsAndCompoundOps) {
  const Vec4 v(1, 2, 4, 8);
  EXPECT_TRUE(sameLanes(10.0f - v, Vec4(9, 8, 6, 2)));
  EXPECT_TRUE(sameLanes(v - 1.0f, Vec4(0, 1, 3, 7)));
  EXPECT_TRUE(sameLanes(v / 2.0f, Vec4(0.5f, 1, 2, 4)));
  EXPECT_TRUE(sameLanes(-v, Vec4(-1, -2, -4, -8)));
  EXPECT_TRUE(sameLanes(-Vec4::zero(), Vec4::zero()));  // 0 - v keeps +0
  Vec4 u = v;
  // The x lane runs 1, 2, 4, 2, 1 and the w lane 8, 9, 4.5, 2.25, -5.75.
  u += 1.0f;
  u *= Vec4(2, 2, 2, 0.5f);
  u /= 2.0f;
  u -= v;
  EXPECT_TRUE(sameLanes(u, Vec4(1, 1, 1, -5.75f)));
}

TEST(Vec4, MasksSelectAndMinMax) {
  const Vec4 a(-1, 2, NaNf, 4);
  // Bit 0 of the mask belongs to x and bit 3 to w.
  EXPECT_EQ(moveMask(a < 0.0f), 0b0001);
  EXPECT_EQ(moveMask(a >= 2.0f), 0b1010);  // NaN compares false
  EXPECT_EQ(moveMask(a == Vec4(-1, 0, NaNf, 4)), 0b1001);
  // moveMask takes the sign bit alone, so -0 counts as set although -0 < 0 is false.
  EXPECT_EQ(moveMask(Vec4(-0.0f, 1, -2, 0)), 0b0101);
  // A NaN fails the comparison, so its lane comes from the last argument.
  EXPECT_TRUE(sameLanes(select(a > 0.0f, a, Vec4(9, 9, 9, 9)), Vec4(9, 2, 9, 4)));
  // Lanes where the mask is set become 0 and the others keep the second argument: here y and w are
  // cleared.
  EXPECT_TRUE(sameLanes(andNot(a > 0.0f, Vec4(5, 6, 7, 8)), Vec4(5, 0, 7, 0)));
  EXPECT_TRUE(sameLanes(abs(Vec4(-1, -0.0f, 3, -Inf)), Vec4(1, 0, 3, Inf)));

  // A NaN in either input takes the second input's lane.
  EXPECT_TRUE(sameLanes(min(Vec4(NaNf, 1, 5, 0), Vec4(3, NaNf, 2, -1)), Vec4(3, NaNf, 2, -1)));
  EXPECT_TRUE(sameLanes(max(Vec4(NaNf, 1, 5, 0), Vec4(3, NaNf, 2, -1)), Vec4(3, NaNf, 5, 0)));
  // NaN becomes 1 because the upper limit is applied first: min(NaN, 1) gives 1, and max with 0
  // leaves it. The other order would give 0.
  EXPECT_TRUE(sameLanes(saturate(Vec4(-1, NaNf, 0.25f, 2)), Vec4(0, 1, 0.25f, 1)));
  // For example y: 10 + (20 - 10) x 0.25 = 12.5.
  EXPECT_TRUE(sameLanes(lerp(Vec4(0, 10, 2, 2), Vec4(4, 20, 2, 0), 0.25f), Vec4(1, 12.5f, 2, 1.5f)));
}

// ---------------------------------------------------------------------------------------------
// Conversions and the biased floor

TEST(Vec4, RoundingConversionsTieToEven) {
  struct Case {
    float in;
    int32_t round, trunc;
  };
  const Case cases[] = {{2.5f, 2, 2},   {-2.5f, -2, -2}, {3.5f, 4, 3},   {0.5f, 0, 0},
                        {1.5f, 2, 1},   {-1.5f, -2, -1}, {2.7f, 3, 2},   {-2.7f, -3, -2},
                        {1.4999999f, 1, 1}, {-0.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ftoi(c.in), c.round);
    Vec4 v = Vec4::splat(c.in);
    EXPECT_EQ(ftoi4(v).w(), c.round);
    EXPECT_EQ(ftoi4Trunc(v).z(), c.trunc);
  }
  // 16777217 is 2^24 + 1, which a float can't hold; the tie goes to the even 16777216.
  EXPECT_TRUE(sameLanes(itof4(Vec4i(-7, 0, 16777217, 3)), Vec4(-7, 0, 16777216, 3)));
}

TEST(Vec4, Floor4IsBiasedRounding) {
  struct Case {
    float in;
    int32_t out;
  };
  const Case cases[] = {
      {3.0f, 2},      {-3.0f, -4},     {2.5f, 2},     {-0.5f, -1},  // odd integers go one below
      {2.0f, 2},      {1.0f, 1},       {0.0f, 0},     {-1.0f, -1},  {-2.0f, -2},
      {5.0f, 4},      {255.0f, 254},   {256.0f, 256}, {0.999f, 0},  {-0.001f, -1},
      {1.0e-7f, 0},   {255.75f, 255},  {-3.25f, -4},
  };
  // Each expected value is in - 0.5 rounded to the nearest integer with ties to even: 3.0 gives
  // 2.5 and so 2, while 2.0 gives 1.5 and also 2. Code that needs a true floor at whole numbers
  // can't use this one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(floor4(c.in), c.out);
  }
  // Four lanes at once, and the fraction that callers derive reaches exactly 1 at odd integers.
  Vec4 v(3.0f, -3.0f, 2.5f, -0.5f);
  Vec4i f = floor4(v);
  EXPECT_EQ(f.x(), 2);
  EXPECT_EQ(f.y(), -4);
  EXPECT_EQ(f.z(), 2);
  EXPECT_EQ(f.w(), -1);
  // A whole 3.0 becomes 2 with fraction 1, the same point as 3 with fraction 0, so an
  // interpolation between neighbours still agrees.
  EXPECT_TRUE(sameLanes(v - itof4(f), Vec4(1.0f, 1.0f, 0.5f, 0.5f)));
}

TEST(Vec4, ExpAndArcsine) {
  // The tolerance is absolute. Near 22026 neighbouring floats are 2^-9 apart, so in that lane only
  // the expected float itself passes.
  EXPECT_TRUE(nearLanes(exp4(Vec4(0, 1, -1, 10)),
                        Vec4(1, 2.7182817f, 0.36787945f, 22026.465f), 1e-3f));
  EXPECT_EQ(exp4(Vec4::splat(0)).x(), 1.0f);
  EXPECT_NEAR(arcsin(0.5f), 0.5235988f, 1e-6f);
  EXPECT_NEAR(tangent(0.7853982f), 1.0f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Horizontal operations

TEST(Vec4, HorizontalSumsPairwise) {
  // (x + y) + (z + w) cancels the big terms first; a left-to-right sum would give 1.
  Vec4 v(1e8f, 1.0f, -1e8f, 1.0f);
  // Floats near 1e8 are 8 apart, so each 1 is lost within its own pair and the two pairs cancel to
  // 0.
  EXPECT_TRUE(sameLanes(hsum(v), Vec4::splat(0.0f)));
  EXPECT_TRUE(sameLanes(hsum(Vec4(1, 2, 3, 4)), Vec4::splat(10)));
  EXPECT_TRUE(sameLanes(dot4(Vec4(1, 2, 3, 4), Vec4(1, 1, 1, 1)), Vec4::splat(10)));
  // dot3 ignores w entirely, also a NaN or infinite one.
  EXPECT_TRUE(sameLanes(dot3(Vec4(1, 2, 3, NaNf), Vec4(4, 5, 6, Inf)), Vec4::splat(32)));
  // 9 + 16 + 144 = 169; the w of 100 is left out.
  EXPECT_TRUE(sameLanes(lengthSq3(Vec4(3, 4, 12, 100)), Vec4::splat(169)));
  EXPECT_TRUE(sameLanes(length3(Vec4(3, 4, 12, 100)), Vec4::splat(13)));
  EXPECT_TRUE(sameLanes(length4(Vec4(1, 1, 1, 1)), Vec4::splat(2)));
}

TEST(Vec4, NormaliseEdgeCases) {
  // A plain division would give 0 / 0 = NaN, so zero length is handled separately.
  EXPECT_TRUE(sameLanes(normalize3(Vec4::zero()), Vec4::zero()));
  EXPECT_TRUE(sameLanes(normalize4(Vec4::zero()), Vec4::zero()));
  // normalize3 divides all four lanes; a zero xyz also zeroes w.
  EXPECT_TRUE(sameLanes(normalize3(Vec4(0, 0, 0, 5)), Vec4::zero()));
  // The length comes from x, y and z alone, here 5, but w is divided by it as well: 1 / 5 = 0.2.
  EXPECT_TRUE(nearLanes(normalize3(Vec4(3, 4, 0, 1)), Vec4(0.6f, 0.8f, 0, 0.2f), 1e-7f));
  EXPECT_TRUE(sameLanes(normalize4(Vec4(1, 1, 1, 1)), Vec4::splat(0.5f)));

  // The fast form is allowed a far larger error, and it has no special case for zero length.
  // Callers must rule out a zero vector themselves.
  EXPECT_TRUE(nearLanes(normalize3Fast(Vec4(3, 4, 0, 1)), Vec4(0.6f, 0.8f, 0, 0.2f), 3e-4f));
  Vec4 nz = normalize3Fast(Vec4::zero());
  EXPECT_EQ(moveMask(nz == nz), 0);  // all NaN: comparisons with it are false
}

TEST(Vec4, ReciprocalSqrtAccuracyAndSpecials) {
  // Relative error within 2^-12 over the whole normal range.
  float worst = 0;
  // Runs from just above the smallest normal float, 2^-126, to just below 2^128. The uneven step
  // makes the mantissa vary from sample to sample.
  for (double e = -125.9; e < 127.9; e += 0.013) {
    float x = (float)std::exp2(e);
    float got = rsqrt(Vec4::splat(x)).x();
    // Computed from x after its rounding to float, so only the error of rsqrt itself is measured.
    double want = 1.0 / std::sqrt((double)x);
    worst = std::max(worst, (float)std::fabs(got / want - 1.0));
  }
  EXPECT_LT(worst, 1.0f / 4096);
  RecordProperty("rsqrtWorstRelError", std::to_string(worst));
  // The sign of a zero carries over: -0 gives -Inf, not NaN.
  EXPECT_TRUE(sameLanes(rsqrt(Vec4(0.0f, -0.0f, Inf, -1.0f)), Vec4(Inf, -Inf, 0.0f, NaNf)));
  Vec4 r = rsqrt(Vec4(1e-40f, NaNf, 4.0f, -Inf));  // denormal, NaN, normal, negative
  // The z lane is only an estimate, so it is multiplied by 0 to take it out of the exact
  // comparison and gets its own tolerance below. The denormal is treated as zero and gives Inf.
  EXPECT_TRUE(sameLanes(r * Vec4(1, 1, 0, 1), Vec4(Inf, NaNf, 0, NaNf)));
  EXPECT_NEAR(r.z(), 0.5f, 0.5f / 4096);
  // Same estimate on every call (and on every machine: no hardware estimate involved).
  EXPECT_EQ(rsqrt(Vec4::splat(2.0f)).xBits(), rsqrt(Vec4::splat(2.0f)).wBits());
}

TEST(Vec4, CrossProductClearsW) {
  EXPECT_TRUE(sameLanes(cross3(Vec4(1, 0, 0, 5), Vec4(0, 1, 0, 7)), Vec4(0, 0, 1, 0)));
  // Computing w like the other lanes would give Inf - Inf = NaN, so it has to be cleared rather
  // than left to cancel.
  EXPECT_TRUE(sameLanes(cross3(Vec4(0, 1, 0, Inf), Vec4(1, 0, 0, Inf)), Vec4(0, 0, -1, 0)));
  // x = 2 x 6 - 3 x 5 = -3, y = 3 x 4 - 1 x 6 = 6, z = 1 x 5 - 2 x 4 = -3.
  EXPECT_TRUE(sameLanes(cross3(Vec4(1, 2, 3, 0), Vec4(4, 5, 6, 0)), Vec4(-3, 6, -3, 0)));
}

// ---------------------------------------------------------------------------------------------
// Matrices

const Mat4 sample(Vec4(2, 0.5f, -1, 0.25f), Vec4(0, 3, 1, -2), Vec4(1, -1, 4, 0.5f),
                  Vec4(5, -6, 7, 1));

TEST(Mat4, RowsColumnsAndTransformOrder) {
  EXPECT_TRUE(sameLanes(sample.column(1), Vec4(0.5f, 3, -1, -6)));
  EXPECT_TRUE(sameLanes(sample.row(3), Vec4(5, -6, 7, 1)));
  EXPECT_TRUE(sameLanes(transform(Vec4(1, 2, 3, 1), Mat4::identity()), Vec4(1, 2, 3, 1)));
  // The vector is a row on the left, so the result is row 0 plus row 3: 2 + 5 = 7 in x.
  EXPECT_TRUE(sameLanes(transform(Vec4(1, 0, 0, 1), sample), Vec4(7, -5.5f, 6, 1.25f)));

  // (w row3 + z row2) + (y row1 + x row0): the big x terms cancel before the 1s are added.
  Mat4 m(Vec4(1, 0, 0, 0), Vec4(1e8f, 0, 0, 0), Vec4(-1e8f, 0, 0, 0), Vec4(1, 0, 0, 0));
  // The sum is (1 - 1e8) + (1e8 + 1). Both brackets round to their big term, which leaves 0;
  // another order of additions could leave 1 or 2.
  EXPECT_EQ(transform(Vec4(1, 1, 1, 1), m).x(), 0.0f);
}

TEST(Mat4, ProductAndInverse) {
  EXPECT_TRUE(nearMat(mul(sample, Mat4::identity()), sample, 0));
  Mat4 p = mul(rotationX(0.3f), rotationY(1.1f));
  Mat4 q = mul(rotationX(0.3f), mul(rotationY(1.1f), Mat4::identity()));
  // Multiplying by the identity changes nothing, not even by rounding, so a chain of products may
  // start from it.
  EXPECT_TRUE(nearMat(p, q, 0));
  // Each row of the product is that row of the left matrix transformed by the right one.
  EXPECT_TRUE(sameLanes(mul(sample, sample)[0], transform(sample[0], sample)));

  const Mat4 mats[] = {
      sample,
      mul(mul(rotationZ(0.2f), rotationX(-0.7f)), rotationY(2.5f)),
      perspective(1.0f, 16.0f / 9.0f, 0.1f, 1000.0f),
  };
  // The mix covers a general matrix, a pure rotation and a projection whose last column is not (0,
  // 0, 0, 1), so a shortcut for rigid transforms would fail here.
  for (const Mat4& m : mats) EXPECT_TRUE(nearMat(mul(m, inverse(m)), Mat4::identity(), 2e-5f));

  // A camera: rotation rows plus a position; the inverse takes the position to the origin.
  Mat4 cam = mul(rotationX(0.4f), rotationY(-1.2f));
  // The last row holds the position, with w = 1.
  cam[3] = Vec4(100, 20, -30, 1);
  EXPECT_TRUE(nearLanes(transform(cam[3], inverse(cam)), Vec4(0, 0, 0, 1), 2e-5f));

  // Singular: not detected, the entries are not finite.
  Mat4 s = inverse(Mat4(Vec4(1, 2, 3, 4), Vec4(2, 4, 6, 8), Vec4(0, 1, 0, 0), Vec4(0, 0, 0, 1)));
  // The second row is twice the first, so the determinant is 0 and dividing by it gives Inf or
  // NaN. A caller that may have such a matrix must check the result.
  EXPECT_FALSE(std::isfinite(s[0].x()));
}

TEST(Mat4, RotationsAndPerspectiveLayout) {
  const float a = 0.6f, c = std::cos(a), s = std::sin(a);
  // For row vectors the signs mean that the y axis goes to (0, c, -s). Turning the signs round
  // would rotate the other way.
  EXPECT_TRUE(nearMat(rotationX(a), Mat4(Vec4(1, 0, 0, 0), Vec4(0, c, -s, 0), Vec4(0, s, c, 0),
                                         Vec4(0, 0, 0, 1)), 0));
  EXPECT_TRUE(nearMat(rotationY(a), Mat4(Vec4(c, 0, s, 0), Vec4(0, 1, 0, 0), Vec4(-s, 0, c, 0),
                                         Vec4(0, 0, 0, 1)), 0));
  EXPECT_TRUE(nearMat(rotationZ(a), Mat4(Vec4(c, -s, 0, 0), Vec4(s, c, 0, 0), Vec4(0, 0, 1, 0),
                                         Vec4(0, 0, 0, 1)), 0));

  const float zn = 0.5f, zf = 500.0f;
  Mat4 p = perspective(1.2f, 2.0f, zn, zf);
  // The first argument is the full vertical angle, so its half, 0.6, goes into the tangent. The x
  // scale is then divided by the aspect ratio of 2.
  const float f = 1.0f / std::tan(0.6f);
  EXPECT_NEAR(p[0].x(), f / 2, 1e-6f);
  EXPECT_NEAR(p[1].y(), f, 1e-6f);
  EXPECT_EQ(p[2].w(), 1.0f);
  EXPECT_EQ(p[3].w(), 0.0f);
  // Depth 0 at the near plane and 1 at the far plane; w' = z.
  Vec4 nearPt = transform(Vec4(0, 0, zn, 1), p), farPt = transform(Vec4(0, 0, zf, 1), p);
  // Depth only falls between 0 and 1 after the division by w.
  EXPECT_NEAR(nearPt.z() / nearPt.w(), 0.0f, 1e-6f);
  EXPECT_NEAR(farPt.z() / farPt.w(), 1.0f, 1e-6f);
  EXPECT_EQ(farPt.w(), zf);
}

// ---------------------------------------------------------------------------------------------
// Quaternions

TEST(Quat, HamiltonProduct) {
  const Vec4 i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one(0, 0, 0, 1);
  EXPECT_TRUE(sameLanes(quatMul(i, j), k));
  // sameLanes tells -0 from 0. Adding zero turns a -0 lane into +0 and changes nothing else.
  EXPECT_TRUE(sameLanes(quatMul(j, i), -k + Vec4::zero()));
  EXPECT_TRUE(sameLanes(quatMul(j, k), i));
  EXPECT_TRUE(sameLanes(quatMul(k, i), j));
  EXPECT_TRUE(sameLanes(quatMul(i, i), Vec4(0, 0, 0, -1)));
  // (0, 0, 0, 1) is the rotation that does nothing.
  EXPECT_TRUE(sameLanes(quatMul(one, Vec4(1, 2, 3, 4)), Vec4(1, 2, 3, 4)));
  // General case against the scalar formula.
  const Vec4 a(0.1f, -0.7f, 0.3f, 0.6f), b(-0.4f, 0.2f, 0.8f, 0.5f);
  const float ax = 0.1f, ay = -0.7f, az = 0.3f, aw = 0.6f, bx = -0.4f, by = 0.2f, bz = 0.8f,
              bw = 0.5f;
  Vec4 want(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
  // An exact comparison on purpose: quatMul has to round as the formula above does, so reordering
  // its additions can fail here in the last bit.
  EXPECT_TRUE(sameLanes(quatMul(a, b), want));
  // Turns about the same axis add up: 0.3 + 0.5 = 0.8.
  EXPECT_TRUE(nearLanes(quatMul(quatRotationY(0.3f), quatRotationY(0.5f)), quatRotationY(0.8f),
                        1e-6f));
}

TEST(Quat, ArcBetweenDirections) {
  // A quarter turn stores half its angle, and the sine and cosine of 45 degrees are both the
  // square root of 0.5.
  const float h = std::sqrt(0.5f);
  struct Case {
    Vec4 a, b, want;
  };
  const Case cases[] = {
      {Vec4(1, 0, 0, 0), Vec4(-1, 0, 0, 0), Vec4::zero()},  // opposite: no unique arc
      {Vec4(0, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4::zero()},   // zero input
      {Vec4(1, 0, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, -h, 0, h)},
      {Vec4(2, 0, 0, 9), Vec4(0, 0, 5, 9), Vec4(0, -h, 0, h)},  // lengths and w do not matter
      {Vec4(0, 3, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 0, 1)},
  };
  // Opposite and zero inputs give the zero quaternion, which is not a rotation, so callers have to
  // expect it.
  for (const Case& c : cases) EXPECT_TRUE(nearLanes(quatArc(c.a, c.b), c.want, 1e-6f));
}

TEST(Quat, MatrixFromQuaternion) {
  // quatRotationY gives the rotation part of rotationY; scale and position go in as given.
  const float a = 0.9f;
  Mat4 m = matFromQuat(quatRotationY(a), Vec4(1, 2, 3, 1), 2.0f);
  Mat4 r = rotationY(a);
  // The scale multiplies the three rotation rows only; the position row goes in unscaled.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(nearLanes(m[i], 2.0f * r[i], 1e-6f)) << "row " << i;
  EXPECT_TRUE(sameLanes(m[3], Vec4(1, 2, 3, 1)));

  // Row vectors: the matrix of quatArc(a, b) takes b back onto a (a stone's up axis onto the
  // slope normal for quatArc(normal, up)).
  Vec4 from(1, 1, 0, 0), to(0, 0.2f, -1, 0);
  Mat4 arc = matFromQuat(quatArc(from, to), Vec4(0, 0, 0, 1), 1.0f);
  // The two directions differ in length and the matrix keeps lengths, so both sides are normalised
  // before they are compared. Their w of 0 keeps the position row out.
  EXPECT_TRUE(nearLanes(normalize3(transform(to, arc)), normalize3(from), 1e-6f));
  // The arc was built from x to z, and the matrix takes z back to x.
  Mat4 quarter = matFromQuat(quatArc(Vec4(1, 0, 0, 0), Vec4(0, 0, 1, 0)), Vec4::zero(), 1.0f);
  EXPECT_TRUE(nearLanes(transform(Vec4(0, 0, 1, 0), quarter), Vec4(1, 0, 0, 0), 1e-6f));
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST(ArgbColor, PackingRoundsTiesToEven) {
  struct Case {
    Vec4 in;
    uint32_t out;
  };
  // The lanes x, y, z, w are red, green, blue and alpha, while the word has alpha on top. The
  // fourth case gives 51, 102, 153 and 204, that is 33, 66, 99 and CC.
  const Case cases[] = {
      {Vec4(1, 0.5f, 0, 2), 0xFFFF8000u},        // 127.5 goes to the even 128
      {Vec4(-1, NaNf, 0.25f, 1), 0xFF00FF40u},   // NaN saturates to 1; 63.75 -> 64
      {Vec4(0, 0, 0, 0), 0x00000000u},
      {Vec4(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u},
      {Vec4(1.0f / 255, 0.0019f, 0.0021f, 1), 0xFF010001u},  // 0.4845 -> 0, 0.5355 -> 1
  };
  for (const Case& c : cases) EXPECT_EQ((uint32_t)vec4ToColor(c.in), c.out) << std::hex << c.out;
}

TEST(ArgbColor, UnpackingAndRoundTrip) {
  // The arguments run red, green, blue, alpha, and the word starts with alpha.
  EXPECT_EQ(ArgbColor(0x11, 0x22, 0x33, 0x44).argb, 0x44112233u);
  EXPECT_EQ(ArgbColor().argb, 0u);
  ArgbColor c(0x80FF0000u);
  EXPECT_EQ(c.alpha(), 0x80);
  EXPECT_EQ(c.red(), 0xFF);
  // Alpha above 127 must not come out negative.
  EXPECT_TRUE(sameLanes(colorToVec4(c), Vec4(1, 0, 0, 128.0f / 255.0f)));
  EXPECT_TRUE(sameLanes(colorToVec4(ArgbColor(0xFFFFFFFFu)), Vec4::splat(1.0f)));
  // Each of the four expressions runs through all 256 byte values once, so 256 words test every
  // value in every channel, with different values side by side.
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t word = b << 24 | (255 - b) << 16 | (b ^ 0x5A) << 8 | b;
    ASSERT_EQ((uint32_t)vec4ToColor(colorToVec4(word)), word);
  }
  ArgbColor l(0xFF000000u);
  lerpColor(l, Vec4(1, 1, 0, 0), 0.5f);
  // Halfway from (0, 0, 0, 1) to (1, 1, 0, 0) is (0.5, 0.5, 0, 0.5), and 127.5 rounds to 128 =
  // 0x80.
  EXPECT_EQ(l.argb, 0x80808000u);
}

// ---------------------------------------------------------------------------------------------
// Torus

TEST(Torus, WrapDeltaIntoHalfOpenRange) {
  struct Case {
    float in, out;
  };
  // The result lies above -128 and up to 128, so both -128 and 384 become 128. Inputs several
  // turns away work too: 1000 - 4 x 256 = -24.
  const Case cases[] = {{128, 128},     {-128, 128},   {128.5f, -127.5f}, {255, -1},
                        {384, 128},     {-300, -44},   {200, -56},        {0, 0},
                        {-127.5f, -127.5f}, {256, 0},  {-512.25f, -0.25f}, {1000, -24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // x and z wrap; y and w come through untouched.
    EXPECT_TRUE(sameLanes(wrapDelta(Vec4(c.in, 1000.5f, c.in, -300)),
                          Vec4(c.out, 1000.5f, c.out, -300)));
  }
}

TEST(Torus, WrapPosAndOffset) {
  struct Case {
    float in, out;
  };
  // Wrapping holds from -4096 = -16 x 256 upwards. Below that it stops working: -4097 gives -1
  // instead of 255, so positions must not drift that far.
  const Case cases[] = {{256, 0},      {-0.5f, 255.5f}, {-4096, 0}, {-4097, -1},
                        {100.25f, 100.25f}, {511, 255}, {0, 0},     {-256.75f, 255.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_TRUE(sameLanes(wrapPos(Vec4(c.in, -7.125f, c.in, 1)), Vec4(c.out, -7.125f, c.out, 1)));
  }
  // Everything above -4096 lands in [0, 256).
  for (float x = -4095.9f; x < 5000; x += 3.37f) {
    float w = wrapPos(Vec4(x, 0, 0, 0)).x();
    ASSERT_GE(w, 0.0f) << x;
    ASSERT_LT(w, 256.0f) << x;
  }
  // The result is what has to be added, not the wrapped position: -0.5 + 256 = 255.5 and 300 - 256
  // = 44.
  EXPECT_TRUE(sameLanes(wrapOffset(Vec4(-0.5f, 7, 300, 9)), Vec4(256, 0, -256, 0)));
  // Multiplying y and w by 0 would turn Inf into NaN, so those lanes have to be cleared outright.
  EXPECT_TRUE(sameLanes(wrapOffset(Vec4(10, Inf, 20, NaNf)), Vec4(0, 0, 0, 0)));
}

TEST(Torus, NearestCopy) {
  // Moves the first point to its copy closest to the second. In x, 250 - 10 = 240 wraps to -16,
  // and 10 - 16 = -6; in z, 5 - 250 = -245 wraps to 11, giving 261. The result may therefore lie
  // outside 0 to 256.
  EXPECT_TRUE(sameLanes(wrapNear(Vec4(250, 3, 5, 1), Vec4(10, 1e6f, 250, 1)), Vec4(-6, 3, 261, 1)));
  // Both differences, 2 and -10, are already within half a turn, so the point comes back bit for
  // bit.
  EXPECT_TRUE(sameLanes(wrapNear(Vec4(12, 0.1f, 240, 0), Vec4(10, 50, 250, 1)),
                        Vec4(12, 0.1f, 240, 0)));

  // Without a camera the view sits at the origin; once the game sets the hook it follows it.
  EXPECT_TRUE(sameLanes(wrapNearCamera(Vec4(250, 3, 5, 1)), Vec4(-6, 3, 5, 1)));
  // The hook is a global function pointer, so it is put back at the end for the tests that follow.
  Vec4 (*saved)() = viewCameraPos;
  viewCameraPos = [] { return Vec4(200, 40, 200, 1); };
  // 5 - 200 = -195 wraps to 61, which gives 261; z is only 50 away and stays.
  EXPECT_TRUE(sameLanes(wrapNearCamera(Vec4(5, 3, 250, 1)), Vec4(261, 3, 250, 1)));
  viewCameraPos = saved;
}

TEST(Vec2, TerrainHelpers) {
  Vec2 a(3, 4), b(1, 1);
  EXPECT_EQ(dot2(a, b), 7.0f);
  EXPECT_EQ(lengthSq2(a), 25.0f);
  Vec2 n = normalize2(a);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.y, 0.8f);
  // A zero vector stays zero instead of becoming NaN, as with normalize3.
  Vec2 z = normalize2(Vec2(0, 0));
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.y, 0.0f);
  // A quarter turn, (x, y) to (-y, x), that keeps the length.
  Vec2 p = perp2(a);
  EXPECT_EQ(p.x, -4.0f);
  EXPECT_EQ(p.y, 3.0f);
  Vec2 d = (a - b) * 2.0f;
  EXPECT_EQ(d.x, 4.0f);
  EXPECT_EQ(d.y, 6.0f);
}

}  // namespace
