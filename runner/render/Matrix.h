// qzMatrix: the runner's one matrix type. 16 floats, row-major (m[4r + c] is row r, column c),
// points as row vectors ((x, y, z, 1) x M, translation in m12..m14), left-handed (the eye looks
// along +z). A x B applies A first, then B. Angles are degrees except PerspectiveFovLH's field of
// view (radians). Plain value type; no state.
#pragma once

struct qzVector3 {
  float x, y, z;
};

struct qzMatrix {
  float m[16];

  void SetIdentity();
  // This matrix := a x b (a and b may be this matrix).
  void Multiply(const qzMatrix& a, const qzMatrix& b) { Multiply(*this, a, b); }
  // Replaces the matrix by its inverse; false (and unchanged) when the determinant is exactly 0.
  bool Invert();

  // out := a x b; out may alias a or b.
  static void Multiply(qzMatrix& out, const qzMatrix& a, const qzMatrix& b);
  // dst := the transpose of src (different matrices).
  static void Transpose(qzMatrix& dst, const qzMatrix& src);
  static void SetXRotation(qzMatrix& m, float deg);
  static void SetYRotation(qzMatrix& m, float deg);
  static void SetZRotation(qzMatrix& m, float deg);
  // Rotation about an axis; the axis is normalised in place.
  static void CreateRotationAxis(qzMatrix& m, qzVector3* axis, float deg);
  static void LookAtLH(qzMatrix& m, const qzVector3& eye, const qzVector3& target, const qzVector3& up);
  // Projections; each gives the identity for a zero size (or field of view, or aspect) or zn == zf.
  static void OrthoLH(qzMatrix& m, float w, float h, float zn, float zf);
  static void PerspectiveLH(qzMatrix& m, float w, float h, float zn, float zf);
  static void PerspectiveFovLH(qzMatrix& m, float fovy, float aspect, float zn, float zf);
};

// Degrees to radians as a single-precision constant, the factor every drawing angle uses.
constexpr float kDegToRad = 0.017453292f;
