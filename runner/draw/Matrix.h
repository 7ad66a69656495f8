// qzMatrix: 16 floats, row-major (m[4r + c]), points as row vectors, left-handed; A x B applies A
// first. Only the operations the device layer needs so far; the matrix unit completes the set
// (rotations, look-at, perspective, inverse, the world-transform stack).
#pragma once

struct qzMatrix {
  float m[16];

  void SetIdentity();
  // out := a x b; out may alias a or b.
  static void Multiply(qzMatrix& out, const qzMatrix& a, const qzMatrix& b);
  // Orthographic projection; the identity for a zero size or zn == zf.
  static void OrthoLH(qzMatrix& m, float w, float h, float zn, float zf);
};
