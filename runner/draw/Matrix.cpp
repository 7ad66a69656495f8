// qzMatrix operations; see Matrix.h.
#include "draw/Matrix.h"

void qzMatrix::SetIdentity() {
  // i % 5 == 0 selects 0, 5, 10 and 15, the diagonal.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void qzMatrix::Multiply(qzMatrix& out, const qzMatrix& a, const qzMatrix& b) {
  // The product goes into a temporary so that out may alias a or b.
  float r[16];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r[row * 4 + col] = a.m[row * 4 + 0] * b.m[0 * 4 + col] + a.m[row * 4 + 1] * b.m[1 * 4 + col] +
                         a.m[row * 4 + 2] * b.m[2 * 4 + col] + a.m[row * 4 + 3] * b.m[3 * 4 + col];
  for (int i = 0; i < 16; ++i) out.m[i] = r[i];
}

void qzMatrix::OrthoLH(qzMatrix& m, float w, float h, float zn, float zf) {
  m.SetIdentity();
  // Degenerate sizes return the identity and never divide by zero.
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  m.m[0] = 2.0f / w;
  m.m[5] = 2.0f / h;
  m.m[10] = 1.0f / (zf - zn);
  // Maps z = zn to 0 and z = zf to 1; with zn 1 and zf 32000 the depth is (z - 1) / 31999.
  m.m[14] = zn / (zn - zf);
  m.m[15] = 1.0f;
}
