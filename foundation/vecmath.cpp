/*
 * Builds the matrices behind the row-vector transforms, both the general inverse and the axis
 * rotations and projection, and holds the hook that supplies the camera position. The matrix
 * functions keep no state and return new values. The hook is the one mutable global, and
 * wrapNearCamera calls through it without a null test, so it must always point at a function.
 */
#include "foundation/vecmath.h"

static Vec4 identityCameraPos() { return Vec4(0.0f, 0.0f, 0.0f, 1.0f); }
Vec4 (*viewCameraPos)() = identityCameraPos;

Mat4 inverse(const Mat4& mat) {
  alignas(16) float m[4][4];
  // store needs 16-byte alignment, hence the alignas on m.
  for (int i = 0; i < 4; i++) mat.rows[i].store(m[i]);

  // 2x2 minors of the top two and the bottom two rows.
  const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  // cN covers the same column pair as sN, so s0 (columns 0, 1) is complemented by c5 (columns 2,
  // 3).
  const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

  // Laplace expansion over complementary minors; for the identity only s0 * c5 = 1 remains.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  const float r = 1.0f / det;  // singular input: inf/NaN entries, by contract

  Mat4 out;
  out.rows[0] = r * Vec4(m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3,
                         -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3,
                         m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3,
                         -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3);
  out.rows[1] = r * Vec4(-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1,
                         m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1,
                         -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1,
                         m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1);
  out.rows[2] = r * Vec4(m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0,
                         -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0,
                         m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0,
                         -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0);
  out.rows[3] = r * Vec4(-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0,
                         m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0,
                         -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0,
                         m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0);
  return out;
}

// A positive angle turns +y toward -z: at a quarter turn (0, 1, 0) becomes (0, 0, -1).
Mat4 rotationX(float a) {
  float s, c;
  sinCosF(a, &s, &c);
  return Mat4(Vec4(1, 0, 0, 0), Vec4(0, c, -s, 0), Vec4(0, s, c, 0), Vec4(0, 0, 0, 1));
}

// Turns +x toward +z, agreeing with matFromQuat(quatRotationY(a)).
Mat4 rotationY(float a) {
  float s, c;
  sinCosF(a, &s, &c);
  return Mat4(Vec4(c, 0, s, 0), Vec4(0, 1, 0, 0), Vec4(-s, 0, c, 0), Vec4(0, 0, 0, 1));
}

// Turns +x toward -y.
Mat4 rotationZ(float a) {
  float s, c;
  sinCosF(a, &s, &c);
  return Mat4(Vec4(c, -s, 0, 0), Vec4(s, c, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1));
}

Mat4 perspective(float fovY, float aspect, float zNear, float zFar) {
  const float f = 1.0f / tangent(fovY * 0.5f);
  // With near 1 and far 101, q is 1.01: z = 1 gives depth 0, z = 101 gives 101 / 101 = 1. Equal
  // planes divide by zero.
  const float q = zFar / (zFar - zNear);
  return Mat4(Vec4(f / aspect, 0, 0, 0), Vec4(0, f, 0, 0), Vec4(0, 0, q, 1),
              Vec4(0, 0, -q * zNear, 0));
}
