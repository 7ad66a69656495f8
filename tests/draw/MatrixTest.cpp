// Matrices and the world-transform stack, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "render/Matrix.h"

namespace {

// Builds the identity with x, y and z in elements 12 to 14, the last row of the 16 floats, which
// is where Map below adds a translation.
qzMatrix Translation(float x, float y, float z) {
  qzMatrix m;
  m.SetIdentity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// Maps a point as a row vector times the matrix and drops w. For example, Translation(5, 6, 7)
// sends (1, 1, 1) to (6, 7, 8).
void Map(const qzMatrix& m, float x, float y, float z, float* out) {
  out[0] = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
  out[1] = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
  out[2] = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
}

TEST(MatrixTest, InvertGivesTheInverseOrRefusesASingularMatrix) {
  qzMatrix t = Translation(5, 6, 7);
  ASSERT_TRUE(t.Invert());
  EXPECT_FLOAT_EQ(t.m[12], -5);
  EXPECT_FLOAT_EQ(t.m[13], -6);
  EXPECT_FLOAT_EQ(t.m[14], -7);
  EXPECT_FLOAT_EQ(t.m[0], 1);

  qzMatrix r;
  qzMatrix::SetZRotation(r, 30);
  qzMatrix inv = r, product;
  ASSERT_TRUE(inv.Invert());
  qzMatrix::Multiply(product, r, inv);
  // Elements where i % 5 == 0 are 0, 5, 10 and 15, the diagonal of the 4 x 4 layout, so the
  // product must be the identity.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;

  qzMatrix singular = Translation(1, 2, 3);
  // Zeroing the whole second row makes the determinant zero.
  singular.m[4] = singular.m[5] = singular.m[6] = singular.m[7] = 0;
  const qzMatrix before = singular;
  EXPECT_FALSE(singular.Invert());
  // A refused inversion must leave every element as it was.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
}

TEST(MatrixTest, ProductsApplyTheLeftMatrixFirst) {
  qzMatrix r, tr;
  qzMatrix::SetZRotation(r, 90);
  float p[3];
  Map(r, 1, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-6f);
  EXPECT_NEAR(p[1], -1, 1e-6f);
  // Traced with Map, the origin is first moved to (10, 0, 0) by the left matrix, then the
  // 90-degree rotation sends that to (0, -10, 0).
  qzMatrix::Multiply(tr, Translation(10, 0, 0), r);
  Map(tr, 0, 0, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-5f);
  EXPECT_NEAR(p[1], -10, 1e-5f);
  EXPECT_NEAR(p[2], 0, 1e-6f);
}

TEST(MatrixTest, ProjectionsAndAxisRotation) {
  qzMatrix m;
  qzMatrix::OrthoLH(m, 640, 480, 1, 32000);
  // With a width of 640, 2 / 640 gives 0.003125. Depth is scaled by 1 / (32000 - 1) and offset by
  // -1 / 31999.
  EXPECT_FLOAT_EQ(m.m[0], 0.003125f);
  EXPECT_FLOAT_EQ(m.m[5], 1.0f / 240);
  EXPECT_FLOAT_EQ(m.m[10], 1.0f / 31999);
  EXPECT_FLOAT_EQ(m.m[14], -1.0f / 31999);
  EXPECT_EQ(m.m[15], 1.0f);
  EXPECT_EQ(m.m[12], 0.0f);
  // A zero width, equal last two arguments, or a zero second argument each give back the identity
  // rather than a matrix of infinities.
  for (auto make : {+[](qzMatrix& o) { qzMatrix::OrthoLH(o, 0, 480, 1, 32000); },
                    +[](qzMatrix& o) { qzMatrix::PerspectiveLH(o, 1, 1, 5, 5); },
                    +[](qzMatrix& o) { qzMatrix::PerspectiveFovLH(o, 1, 0, 1, 100); }}) {
    make(m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f);
  }
  qzVector3 axis{0, 0, 2};
  qzMatrix::CreateRotationAxis(m, &axis, 90);
  // The axis of length 2 is normalised in place, so the caller's vector changes.
  EXPECT_EQ(axis.z, 1.0f);
  EXPECT_NEAR(m.m[1], 1.0f, 1e-6f);

  // A look-at from straight in front maps the target to the origin in view space.
  qzMatrix::LookAtLH(m, {100, 50, -16000}, {100, 50, 0}, {0, 1, 0});
  float p[3];
  Map(m, 100, 50, 0, p);
  EXPECT_NEAR(p[0], 0, 1e-3f);
  EXPECT_NEAR(p[1], 0, 1e-3f);
  // The target lies 16000 ahead of the eye, so it lands on the view axis at depth 16000.
  EXPECT_NEAR(p[2], 16000, 1e-2f);
}

// Depth is clamped to -16000..16000 and NaN becomes 0. It is reset to 0 afterwards so later tests
// start from the default.
TEST(MatrixTest, DepthIsLimited) {
  const float cases[][2] = {{20000, 16000}, {-1e9f, -16000}, {12.5f, 12.5f}, {NAN, 0}};
  for (const auto& c : cases) {
    GR_3D_Set_Depth(c[0]);
    EXPECT_EQ(GR_Depth, c[1]) << c[0];
  }
  GR_3D_Set_Depth(0);
}

TEST(MatrixTest, WorldStackHoldsFiftyOneMatrices) {
  GR_3D_Transform_Stack_Clear();
  EXPECT_TRUE(GR_3D_Transform_Stack_Empty());
  EXPECT_FALSE(GR_3D_Transform_Stack_Pop());
  EXPECT_FALSE(GR_3D_Transform_Stack_Top());
  EXPECT_FALSE(GR_3D_Transform_Stack_Discard());
  // Pushes 0 to 50 succeed and the 52nd is refused. mstacktop holds the index of the top matrix
  // and is -1 when the stack is empty.
  for (int i = 0; i < 51; ++i) EXPECT_TRUE(GR_3D_Transform_Stack_Push()) << i;
  EXPECT_FALSE(GR_3D_Transform_Stack_Push());
  EXPECT_EQ(mstacktop, 50);
  EXPECT_TRUE(GR_3D_Transform_Stack_Discard());
  EXPECT_EQ(mstacktop, 49);
  GR_3D_Transform_Stack_Clear();
  EXPECT_EQ(mstacktop, -1);
}

}  // namespace
