// qzMatrix operations; see Matrix.h.
#include "render/Matrix.h"

#include <cmath>

namespace {

// A zero-length vector comes back unchanged instead of being divided by zero, so a zero axis or a
// degenerate direction stays all zeros; for example {3, 0, 4} has length 5 and becomes {0.6, 0,
// 0.8}.
qzVector3 Normalise(qzVector3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len == 0.0f) return v;
  return {v.x / len, v.y / len, v.z / len};
}

// In these left-handed row-vector axes, Cross(x, y) gives z: (1,0,0) x (0,1,0) = (0*0 - 0*1, 0*0 -
// 1*0, 1*1 - 0*0) = (0,0,1).
qzVector3 Cross(const qzVector3& a, const qzVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const qzVector3& a, const qzVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Zero(qzMatrix& m) {
  for (float& f : m.m) f = 0.0f;
}

}  // namespace

// Indices 0, 5, 10 and 15 are the diagonal, because each step down the diagonal adds one row (4)
// and one column (1).
void qzMatrix::SetIdentity() {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void qzMatrix::Multiply(qzMatrix& out, const qzMatrix& a, const qzMatrix& b) {
  // The product is built in a local array first so that out may alias a or b; writing out.m
  // directly would overwrite entries that later products still read.
  float r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r[row * 4 + col] = a.m[row * 4 + 0] * b.m[0 * 4 + col] + a.m[row * 4 + 1] * b.m[1 * 4 + col] +
                         a.m[row * 4 + 2] * b.m[2 * 4 + col] + a.m[row * 4 + 3] * b.m[3 * 4 + col];
  for (int i = 0; i < 16; ++i) out.m[i] = r[i];
}

// Writing in place would read entries already overwritten, so dst must be a different matrix from
// src.
void qzMatrix::Transpose(qzMatrix& dst, const qzMatrix& src) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) dst.m[r * 4 + c] = src.m[c * 4 + r];
}

// The rotation fills only the y/z block of an identity: row 1 becomes (0, c, -s) and row 2 becomes
// (0, s, c).
void qzMatrix::SetXRotation(qzMatrix& m, float deg) {
  const float a = deg * kDegToRad, c = std::cos(a), s = std::sin(a);
  m.SetIdentity();
  m.m[5] = c;
  m.m[6] = -s;
  m.m[9] = s;
  m.m[10] = c;
}

// Row 0 becomes (c, 0, s) and row 2 becomes (-s, 0, c); near 90 degrees the x axis maps to about
// (0, 0, 1).
void qzMatrix::SetYRotation(qzMatrix& m, float deg) {
  const float a = deg * kDegToRad, c = std::cos(a), s = std::sin(a);
  m.SetIdentity();
  m.m[0] = c;
  m.m[2] = s;
  m.m[8] = -s;
  m.m[10] = c;
}

// Row 0 becomes (c, -s, 0) and row 1 becomes (s, c, 0); near 90 degrees the x axis maps to about
// (0, -1, 0).
void qzMatrix::SetZRotation(qzMatrix& m, float deg) {
  const float a = deg * kDegToRad, c = std::cos(a), s = std::sin(a);
  m.SetIdentity();
  m.m[0] = c;
  m.m[1] = -s;
  m.m[4] = s;
  m.m[5] = c;
}

// All 16 entries are written, so m needs no prior value. With a zero axis, x = y = z = 0, and the
// result is a uniform scale by cos(angle).
void qzMatrix::CreateRotationAxis(qzMatrix& m, qzVector3* axis, float deg) {
  *axis = Normalise(*axis);
  const float x = axis->x, y = axis->y, z = axis->z;
  const float a = deg * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  m.m[0] = t * x * x + c;
  m.m[1] = t * x * y + s * z;
  m.m[2] = t * x * z - s * y;
  m.m[3] = 0.0f;
  m.m[4] = t * x * y - s * z;
  m.m[5] = t * y * y + c;
  m.m[6] = t * y * z + s * x;
  m.m[7] = 0.0f;
  m.m[8] = t * x * z + s * y;
  m.m[9] = t * y * z - s * x;
  m.m[10] = t * z * z + c;
  m.m[11] = 0.0f;
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  m.m[15] = 1.0f;
}

// The orthonormal axes go into the columns, so a point times m gives its coordinates along them,
// and row 3 carries the eye to the origin. For example, eye (0,0,-5) looking at the origin with up
// (0,1,0) gives x = (1,0,0), y = (0,1,0), z = (0,0,1) and m14 = 5.
void qzMatrix::LookAtLH(qzMatrix& m, const qzVector3& eye, const qzVector3& target, const qzVector3& up) {
  const qzVector3 zaxis = Normalise({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  const qzVector3 u = Normalise(up);
  // Crossing the corrected axes again makes y perpendicular even when up is not; if up is parallel
  // to the view direction, the cross product is zero and these axes stay zero.
  const qzVector3 xaxis = Normalise(Cross(u, zaxis));
  const qzVector3 yaxis = Normalise(Cross(zaxis, xaxis));
  m.m[0] = xaxis.x;
  m.m[4] = xaxis.y;
  m.m[8] = xaxis.z;
  m.m[1] = yaxis.x;
  m.m[5] = yaxis.y;
  m.m[9] = yaxis.z;
  m.m[2] = zaxis.x;
  m.m[6] = zaxis.y;
  m.m[10] = zaxis.z;
  m.m[3] = m.m[7] = m.m[11] = 0.0f;
  m.m[12] = -Dot(xaxis, eye);
  m.m[13] = -Dot(yaxis, eye);
  m.m[14] = -Dot(zaxis, eye);
  m.m[15] = 1.0f;
}

void qzMatrix::OrthoLH(qzMatrix& m, float w, float h, float zn, float zf) {
  // Identity is set first so that the early return still leaves a usable matrix, and Zero then
  // clears it for the real projection.
  m.SetIdentity();
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  Zero(m);
  m.m[0] = 2.0f / w;
  m.m[5] = 2.0f / h;
  // z in [zn, zf] maps to [0, 1]. With zn = 1 and zf = 11, m10 = 0.1 and m14 = -0.1, so z = 11
  // gives 1.
  m.m[10] = 1.0f / (zf - zn);
  m.m[14] = zn / (zn - zf);
  m.m[15] = 1.0f;
}

void qzMatrix::PerspectiveLH(qzMatrix& m, float w, float h, float zn, float zf) {
  m.SetIdentity();
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  Zero(m);
  m.m[0] = 2.0f * zn / w;
  m.m[5] = 2.0f * zn / h;
  m.m[10] = zf / (zf - zn);
  // m11 copies z into w (m15 is 0), so after the divide z = zn gives 0 and z = zf gives 1; w and h
  // are the view size at the near plane.
  m.m[11] = 1.0f;
  m.m[14] = -zn * zf / (zf - zn);
}

void qzMatrix::PerspectiveFovLH(qzMatrix& m, float fovy, float aspect, float zn, float zf) {
  m.SetIdentity();
  if (fovy == 0.0f || aspect == 0.0f || zn == zf) return;
  Zero(m);
  // ys is the cotangent of half the radian field of view; pi/2 gives about 1, and x is then scaled
  // by 1/aspect.
  const float ys = 1.0f / std::tan(fovy * 0.5f);
  m.m[0] = ys / aspect;
  m.m[5] = ys;
  m.m[10] = zf / (zf - zn);
  m.m[11] = 1.0f;
  m.m[14] = -zn * zf / (zf - zn);
}

bool qzMatrix::Invert() {
  const float* a = m;
  float inv[16];
  // Each inv entry is a cofactor, placed in transposed position, so inv ends up as the adjugate.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The determinant along the first row, with the cofactors just computed.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Only an exact zero is rejected, and m is written only after this check, so a failure leaves it
  // untouched; a nearly singular matrix still inverts to very large values.
  if (det == 0.0f) return false;
  const float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
  return true;
}
