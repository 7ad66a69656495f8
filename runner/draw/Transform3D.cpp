// The GR_3D_ operations; see Transform3D.h. The device layer holds the matrices; this unit builds
// them and hands them over (Graphics::SetMatrix / SetMatrices submit the batch first).
#include "draw/Transform3D.h"

#include <cmath>

#include "draw/GraphicsState.h"
#include "render/Graphics.h"
#include "render/RenderTarget.h"

// The z value given to drawn quads; GR_3D_Set_Depth keeps it within plus or minus 16000.
float GR_Depth = 0.0f;
qzMatrix mstack[kWorldStackSize];
// The index of the top saved matrix; -1 means the stack is empty.
int mstacktop = -1;
// Set true by the orthographic projection and false by the perspective ones.
bool g_SpriteIgnoreCull = true;

namespace {

qzMatrix World() {
  qzMatrix w;
  Graphics::GetMatrix(eMatrix_World, w.m);
  return w;
}

// Every change of the world matrix marks the room extents dirty, so they are worked out again.
void SetWorld(const qzMatrix& m) {
  Graphics::SetMatrix(eMatrix_World, m.m);
  DirtyRoomExtents();
}

// Combines the device's current world matrix with m, then sets the result through SetWorld.
void AddWorld(const qzMatrix& m) {
  qzMatrix w = World();
  w.Multiply(w, m);
  SetWorld(w);
}

// Translation sits in elements 12 to 14, the same layout GR_3D_TransformVertex reads.
qzMatrix Translation(float x, float y, float z) {
  qzMatrix m;
  m.SetIdentity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

qzMatrix Scaling(float x, float y, float z) {
  qzMatrix m;
  m.SetIdentity();
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

qzMatrix Rotation(void (*make)(qzMatrix&, float), float deg) {
  qzMatrix m;
  make(m, deg);
  return m;
}

qzMatrix AxisRotation(float x, float y, float z, float deg) {
  qzMatrix m;
  qzVector3 axis{x, y, z};
  qzMatrix::CreateRotationAxis(m, &axis, -deg);
  return m;
}

// The world matrix is passed as null, so it is left unchanged. The projection kind and its near
// and far planes are recorded alongside.
void SetViewProjection(const qzMatrix& view, const qzMatrix& projection, bool ortho, float zn, float zf) {
  Graphics::SetMatrices(nullptr, view.m, projection.m);
  g_ProjIsOrtho = ortho;
  g_ProjNear = zn;
  g_ProjFar = zf;
  DirtyRoomExtents();
}

// The eye sits over the rectangle's centre at eyeZ and looks at z = 0. The up vector turns with
// the angle: 0 gives (0, 1, 0) and 90 gives about (-1, 0, 0).
qzMatrix RoomView(float x, float y, float w, float h, float angle, float eyeZ) {
  const float a = angle * kDegToRad;
  qzMatrix view;
  qzMatrix::LookAtLH(view, {x + w / 2, y + h / 2, eyeZ}, {x + w / 2, y + h / 2, 0.0f},
                     {std::sin(-a), std::cos(-a), 0.0f});
  return view;
}

}  // namespace

void GR_3D_Set_Depth(float z) {
  // Written so that NaN lands on 0 rather than passing both limits.
  GR_Depth = z > 16000.0f ? 16000.0f : (z < -16000.0f ? -16000.0f : (z == z ? z : 0.0f));
}

void GR_3D_Projection_LookAt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                             float zu) {
  qzMatrix view;
  qzMatrix::LookAtLH(view, {xf, yf, zf}, {xt, yt, zt}, {xu, yu, zu});
  Graphics::SetMatrix(eMatrix_View, view.m);
  DirtyRoomExtents();
}

void GR_3D_Projection_LookAt_Ext(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                                 float zu, float fov, float aspect, float znear, float zfar) {
  const float f = static_cast<float>(g_RenderTargetActive);
  qzMatrix view, projection;
  qzMatrix::LookAtLH(view, {xf, yf, zf}, {xt, yt, zt}, {xu, yu, zu});
  // fov is given in degrees and converted to radians here.
  qzMatrix::PerspectiveFovLH(projection, fov * kDegToRad * f, aspect * f, znear, zfar);
  SetViewProjection(view, projection, false, znear, zfar);
  g_SpriteIgnoreCull = false;
}

void SetOrthoRoomView(float x, float y, float w, float h, float angle) {
  qzMatrix projection;
  // With the eye at z -16000 and near and far at 1 and 32000, visible world z runs from -15999 to
  // 16000, which covers the range GR_3D_Set_Depth allows.
  qzMatrix::OrthoLH(projection, w, h * -static_cast<float>(g_RenderTargetActive), 1.0f, 32000.0f);
  SetViewProjection(RoomView(x, y, w, h, angle, -16000.0f), projection, true, 1.0f, 32000.0f);
}

void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle) {
  SetOrthoRoomView(x, y, w, h, angle);
  g_SpriteIgnoreCull = true;
}

void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle) {
  qzMatrix projection;
  // w / w is 1 for any non-zero w, so the height is h / w and the eye sits w back. Example: 640 x
  // 480 gives 1 by 0.75, with the eye at z -640.
  qzMatrix::PerspectiveLH(projection, w / w, (h / w) * static_cast<float>(g_RenderTargetActive), 1.0f, 32000.0f);
  SetViewProjection(RoomView(x, y, w, h, angle, -w), projection, false, 1.0f, 32000.0f);
  g_SpriteIgnoreCull = false;
}

// A zero translation is the identity.
void GR_3D_Transform_Set_Identity() { SetWorld(Translation(0, 0, 0)); }
void GR_3D_Transform_Set_Translation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_3D_Transform_Set_Scaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Set_Rotation_X(float deg) { SetWorld(Rotation(qzMatrix::SetXRotation, deg)); }
void GR_3D_Transform_Set_Rotation_Y(float deg) { SetWorld(Rotation(qzMatrix::SetYRotation, deg)); }
void GR_3D_Transform_Set_Rotation_Z(float deg) { SetWorld(Rotation(qzMatrix::SetZRotation, deg)); }
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float deg) {
  SetWorld(AxisRotation(x, y, z, deg));
}
void GR_3D_Transform_Add_Translation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_3D_Transform_Add_Scaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Add_Rotation_X(float deg) { AddWorld(Rotation(qzMatrix::SetXRotation, deg)); }
void GR_3D_Transform_Add_Rotation_Y(float deg) { AddWorld(Rotation(qzMatrix::SetYRotation, deg)); }
void GR_3D_Transform_Add_Rotation_Z(float deg) { AddWorld(Rotation(qzMatrix::SetZRotation, deg)); }
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float deg) {
  AddWorld(AxisRotation(x, y, z, deg));
}

// Drops every saved matrix without changing the world matrix.
void GR_3D_Transform_Stack_Clear() { mstacktop = -1; }
bool GR_3D_Transform_Stack_Empty() { return mstacktop < 0; }

bool GR_3D_Transform_Stack_Push() {
  // When the stack is full, nothing is saved and false is returned.
  if (mstacktop >= kWorldStackSize - 1) return false;
  ++mstacktop;
  Graphics::GetMatrix(eMatrix_World, mstack[mstacktop].m);
  return true;
}

// Pop restores the top matrix and removes it; Top restores it and keeps it; Discard removes it
// without restoring.
bool GR_3D_Transform_Stack_Pop() {
  if (mstacktop < 0) return false;
  SetWorld(mstack[mstacktop]);
  --mstacktop;
  return true;
}

bool GR_3D_Transform_Stack_Top() {
  if (mstacktop < 0) return false;
  SetWorld(mstack[mstacktop]);
  return true;
}

bool GR_3D_Transform_Stack_Discard() {
  if (mstacktop < 0) return false;
  --mstacktop;
  return true;
}

// Multiplies the point as a row vector by the world matrix and ignores the fourth column, with no
// division. Example: a translation by (5, 0, 0) maps (1, 2, 3) to (6, 2, 3).
void GR_3D_TransformVertex(float& x, float& y, float& z) {
  const qzMatrix w = World();
  const float ix = x, iy = y, iz = z;
  x = ix * w.m[0] + iy * w.m[4] + iz * w.m[8] + w.m[12];
  y = ix * w.m[1] + iy * w.m[5] + iz * w.m[9] + w.m[13];
  z = ix * w.m[2] + iy * w.m[6] + iz * w.m[10] + w.m[14];
}
