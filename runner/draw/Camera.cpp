// Cameras; see Camera.h.
#include "draw/Camera.h"

#include <cmath>

#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/ScriptCall.h"
#include "core/ValueConversion.h"
#include "draw/CameraManager.h"
#include "draw/DrawWorld.h"
#include "draw/GraphicsState.h"
#include "render/Graphics.h"
#include "render/RenderTarget.h"

namespace {

// Used to turn the acos result in ApplyMatrices into degrees over a full turn.
constexpr float kTwoPi = 6.2831855f;

// Works on a copy, so m itself is left as it is.
qzMatrix Inverse(const qzMatrix& m) {
  qzMatrix inv = m;
  inv.Invert();
  return inv;
}

// A zero sum gives 0 without calling sqrt; so does a NaN sum, since the comparison fails for NaN.
float Length3(float x, float y, float z) {
  const float sq = x * x + y * y + z * z;
  return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

// A zero-length vector comes back as it is (all zeros) instead of being divided by zero.
qzVector3 Normalised(float x, float y, float z) {
  const float len = Length3(x, y, z);
  if (len == 0.0f) return {x, y, z};
  return {x / len, y / len, z / len};
}

// (u, v, 0, 1) times m, without the division by w (the matrices here are affine in 2D).
void MapPoint(const qzMatrix& m, float u, float v, float out[3]) {
  // Row-vector layout: rows of four floats, translation in elements 12 to 14. Example: identity
  // plus translation (5, 7, 0) maps (1, 0) to (6, 7, 0).
  out[0] = u * m.m[0] + v * m.m[4] + m.m[12];
  out[1] = u * m.m[1] + v * m.m[5] + m.m[13];
  out[2] = u * m.m[2] + v * m.m[6] + m.m[14];
}

// The horizontal (or vertical) target of a follow: the instance stays border away from the edges,
// or in the middle when the border leaves no room.
float FollowAxis(float p, float border, float size, float current) {
  // Example: size 640, border 64, current 0, p 620: 620 + 64 > 640, so the result is 44. A result
  // below 0 is clamped later by Follow.
  if (2.0f * border >= size) return p - size / 2.0f;
  if (current > p - border) return p - border;
  if (p + border > current + size) return p + border - size;
  return current;
}

// A negative speed means no limit. Otherwise the view moves at most speed per call, so a speed of
// 0 keeps that axis where it is.
float LimitSpeed(float next, float current, float speed) {
  if (speed < 0.0f) return next;
  if (next < current - speed) return current - speed;
  if (next > current + speed) return current + speed;
  return next;
}

}  // namespace

// ---- Camera_GCProxy ----------------------------------------------------------------------------

Camera_GCProxy::Camera_GCProxy(CCamera* camera) : QZObjectBase(0, static_cast<int>(VALUE_UNSET)), m_pCamera(camera) {
  // Adding itself as a global object keeps the proxy reachable while the camera holds it; Detach
  // removes it again.
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_CONTAINER;
  AddGlobalObject(this);
}

Camera_GCProxy::~Camera_GCProxy() { GC_ReleaseSlot(this); }

// The camera's scripts are marked only when this call newly marks the proxy and the camera is
// still attached.
bool Camera_GCProxy::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked && m_pCamera != nullptr) m_pCamera->Mark4GC();
  return marked;
}

// Frees its variables and then deletes itself, so the proxy must not be used after this.
void Camera_GCProxy::Free(bool keepMap) {
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void Camera_GCProxy::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

// Called from the camera's destructor, so later marking never touches the freed camera and the
// proxy is no longer held as a global.
void Camera_GCProxy::Detach() {
  m_pCamera = nullptr;
  RemoveGlobalObject(this);
}

// ---- CCamera -----------------------------------------------------------------------------------

CCamera::CCamera()
    : m_pGCProxy(nullptr),
      m_viewX(0.0f),
      m_viewY(0.0f),
      m_viewWidth(0.0f),
      m_viewHeight(0.0f),
      m_speedX(0.0f),
      m_speedY(0.0f),
      m_borderX(0.0f),
      m_borderY(0.0f),
      m_viewAngle(0.0f),
      m_targetInstance(-1),
      m_id(-1),
      m_is2D(true),
      m_viewDirty(false),
      m_automatic(false),
      m_keep(false) {
  // All six matrices start as identity. The scripts start as the real -1, a value
  // ValidateValidScriptValue accepts.
  m_projMat.SetIdentity();
  m_viewMat.SetIdentity();
  m_viewProjMat.SetIdentity();
  m_invProjMat.SetIdentity();
  m_invViewMat.SetIdentity();
  m_invViewProjMat.SetIdentity();
  RValue_SetReal(&m_beginScript, -1.0);
  RValue_SetReal(&m_endScript, -1.0);
  RValue_SetReal(&m_updateScript, -1.0);
}

// The proxy outlives the camera; detaching it first drops its back pointer.
CCamera::~CCamera() {
  if (m_pGCProxy != nullptr) {
    m_pGCProxy->Detach();
    m_pGCProxy = nullptr;
  }
  FREE_RValue(&m_beginScript);
  FREE_RValue(&m_endScript);
  FREE_RValue(&m_updateScript);
}

// Both setters call this. Build2DView and Build3DView set the view first, so the first product
// mixes the new view with the old projection until SetProjMat recomputes it.
void CCamera::RecomputeViewProj() {
  qzMatrix::Multiply(m_viewProjMat, m_viewMat, m_projMat);
  m_invViewProjMat = Inverse(m_viewProjMat);
  Update2D();
}

void CCamera::SetProjMat(const qzMatrix& m) {
  m_projMat = m;
  m_invProjMat = Inverse(m);
  RecomputeViewProj();
}

void CCamera::SetViewMat(const qzMatrix& m) {
  m_viewMat = m;
  m_invViewMat = Inverse(m);
  RecomputeViewProj();
}

// A zero p[11] means w does not depend on z. A zero v[2] and v[6] mean world x and y do not feed
// view depth.
bool CCamera::Update2D() {
  const float* p = m_projMat.m;
  const float* v = m_viewMat.m;
  m_is2D = p[1] == 0.0f && p[2] == 0.0f && p[4] == 0.0f && p[6] == 0.0f && p[8] == 0.0f && p[9] == 0.0f &&
           p[11] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
  return m_is2D;
}

void CCamera::Build2DView(float cx, float cy) {
  // Up is (sin a, cos a) with a = -angle in radians: angle 0 gives (0, 1, 0), angle 90 gives (-1,
  // 0, 0).
  const float a = m_viewAngle * -kDegToRad;
  qzMatrix view, projection;
  // The eye stands 16000 behind the plane z = 0. A depth range of 0 to 32000 therefore covers
  // world z from -16000 to 16000.
  qzMatrix::LookAtLH(view, {cx, cy, -16000.0f}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  qzMatrix::OrthoLH(projection, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
  SetViewMat(view);
  SetProjMat(projection);
  m_viewDirty = false;
}

void CCamera::Build3DView(float cx, float cy) {
  const float a = m_viewAngle * -kDegToRad;
  qzMatrix view, projection;
  // The eye stands one view width in front of the view's centre.
  qzMatrix::LookAtLH(view, {cx, cy, -m_viewWidth}, {cx, cy, 0.0f}, {std::sin(a), std::cos(a), 0.0f});
  qzMatrix::PerspectiveLH(projection, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
  SetViewMat(view);
  SetProjMat(projection);
  m_viewDirty = false;
}

void CCamera::BuildView() { Rebuild(); }

void CCamera::Rebuild() {
  // Example: a view at (100, 50) of 640 x 480 has its centre at (420, 290).
  const float cx = m_viewX + m_viewWidth / 2.0f, cy = m_viewY + m_viewHeight / 2.0f;
  if (!IsOrthoProj()) {
    Build3DView(cx, cy);
  } else {
    Build2DView(cx, cy);
  }
}

void CCamera::ApplyMatrices() {
  // Rebuilding first keeps the view area below consistent with the current fields.
  if (m_viewDirty) Rebuild();
  if (!IsOrthoProj()) {
    int rw = 1, rh = 1;
    // Without an orthographic projection the view area is the whole room, or 1 x 1 when there is
    // no room size.
    if (!g_DrawWorld.roomSize(&rw, &rh)) rw = rh = 1;
    g_ViewAreaX = 0.0f;
    g_ViewAreaY = 0.0f;
    g_ViewAreaW = static_cast<float>(rw);
    g_ViewAreaH = static_cast<float>(rh);
    g_ViewAreaA = 0.0f;
  } else {
    // Clip-space points at plus and minus 1 on each axis are mapped back to the world; their
    // distances give the visible width and height. Example: an unrotated 640 x 480 view gives 640
    // and 480.
    const qzMatrix& m = m_invViewProjMat;
    float px1[3], px0[3], py1[3], py0[3];
    MapPoint(m, 1.0f, 0.0f, px1);
    MapPoint(m, -1.0f, 0.0f, px0);
    MapPoint(m, 0.0f, 1.0f, py1);
    MapPoint(m, 0.0f, -1.0f, py0);
    const float width = Length3(px1[0] - px0[0], px1[1] - px0[1], px1[2] - px0[2]);
    const float height = Length3(py1[0] - py0[0], py1[1] - py0[1], py1[2] - py0[2]);
    // The inverse view's translation is the eye position, and the area is centred on it.
    const float eyeX = m_invViewMat.m[12], eyeY = m_invViewMat.m[13];
    float angle = 0.0f;
    if (height != 0.0f) {
      const float nx = (py1[0] - py0[0]) / height;
      float ny = (py1[1] - py0[1]) / height;
      // Clamping keeps acos inside its domain despite rounding. A negative nx moves the angle into
      // 180 to 360 degrees; the unrotated 2D view gives 0.
      ny = ny < -1.0f ? -1.0f : (ny > 1.0f ? 1.0f : ny);
      float a = std::acos(ny);
      if (nx < 0.0f) a = kTwoPi - a;
      angle = a / kTwoPi * 360.0f;
    }
    g_ViewAreaX = eyeX - width / 2.0f;
    g_ViewAreaY = eyeY - height / 2.0f;
    g_ViewAreaW = width;
    g_ViewAreaH = height;
    g_ViewAreaA = angle;
  }
  SetViewArea(g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH, g_ViewAreaA);
  if (g_RenderTargetActive != -1) {
    // Drawing to the screen: GL's y runs up, so the projection flips y (projection x F negates
    // column 1).
    qzMatrix flipped = m_projMat;
    flipped.m[1] = -flipped.m[1];
    flipped.m[5] = -flipped.m[5];
    flipped.m[9] = -flipped.m[9];
    flipped.m[13] = -flipped.m[13];
    Graphics::SetMatrices(nullptr, m_viewMat.m, flipped.m);
  } else {
    Graphics::SetMatrices(nullptr, m_viewMat.m, m_projMat.m);
  }
}

void CCamera::Follow(float targetX, float targetY, int roomWidth, int roomHeight) {
  // The bottom and right clamps come last. When the view is wider than the room, nx ends up
  // negative: room 500, view 640 gives -140.
  const float px = std::floor(targetX), py = std::floor(targetY);
  const float w = m_viewWidth, h = m_viewHeight;
  float nx = FollowAxis(px, m_borderX, w, m_viewX);
  float ny = FollowAxis(py, m_borderY, h, m_viewY);
  nx = nx < 0.0f ? 0.0f : nx;
  ny = ny < 0.0f ? 0.0f : ny;
  if (nx + w > static_cast<float>(roomWidth)) nx = static_cast<float>(roomWidth) - w;
  if (ny + h > static_cast<float>(roomHeight)) ny = static_cast<float>(roomHeight) - h;
  // The speed limit applies to the clamped target. Example: target 44 at speed 10 from 0 moves the
  // view to 10.
  m_viewX = LimitSpeed(nx, m_viewX, m_speedX);
  m_viewY = LimitSpeed(ny, m_viewY, m_speedY);
  Rebuild();
}

void CCamera::StoreScript(RValue* slot, const RValue* value, const char* name) {
  ValidateValidScriptValue(value, name);
  // The proxy is made the first time an object value is stored, so the GC can reach the callable,
  // and it is kept from then on.
  if (RValue_Kind(value) == VALUE_OBJECT && m_pGCProxy == nullptr) m_pGCProxy = new Camera_GCProxy(this);
  // Copy first: the value may be the slot itself.
  RValue copy;
  copy.v64 = 0;
  copy.flags = 0;
  copy.kind = VALUE_UNDEFINED;
  COPY_RValue(&copy, value);
  GCContextScope holder(m_pGCProxy);
  FREE_RValue(slot);
  COPY_RValue(slot, &copy);
  FREE_RValue(&copy);
}

// Each setter passes its own built-in's name for the error message.
void CCamera::SetBeginScript(const RValue* value) { StoreScript(&m_beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue* value) { StoreScript(&m_endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue* value) {
  StoreScript(&m_updateScript, value, "camera_set_update_script");
}

// The position comes from the inverse view's translation. The direction, up and right vectors are
// the view matrix's third, second and first columns, normalised.
qzVector3 CCamera::GetCamPos() const { return {m_invViewMat.m[12], m_invViewMat.m[13], m_invViewMat.m[14]}; }
qzVector3 CCamera::GetCamDir() const { return Normalised(m_viewMat.m[2], m_viewMat.m[6], m_viewMat.m[10]); }
qzVector3 CCamera::GetCamUp() const { return Normalised(m_viewMat.m[1], m_viewMat.m[5], m_viewMat.m[9]); }
qzVector3 CCamera::GetCamRight() const { return Normalised(m_viewMat.m[0], m_viewMat.m[4], m_viewMat.m[8]); }

// Copies only the matrices and the view rectangle and angle. Speeds, borders, target, scripts, id,
// m_is2D and m_viewDirty stay as they were.
void CCamera::CopyFrom(const CCamera& other) {
  m_projMat = other.m_projMat;
  m_viewMat = other.m_viewMat;
  m_viewProjMat = other.m_viewProjMat;
  m_invProjMat = other.m_invProjMat;
  m_invViewMat = other.m_invViewMat;
  m_invViewProjMat = other.m_invViewProjMat;
  m_viewX = other.m_viewX;
  m_viewY = other.m_viewY;
  m_viewWidth = other.m_viewWidth;
  m_viewHeight = other.m_viewHeight;
  m_viewAngle = other.m_viewAngle;
}

// Reached through the proxy's Mark4GC; the three script values may hold collectable objects.
void CCamera::Mark4GC() {
  AddGCRefRValue(&m_beginScript);
  AddGCRefRValue(&m_endScript);
  AddGCRefRValue(&m_updateScript);
}

bool ValidateValidScriptValue(const RValue* value, const char* name) {
  // Numbers and booleans of any value pass. Objects pass only when they are non-null and callable.
  // Anything else is reported through QZError.
  switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      return true;
    case VALUE_OBJECT:
      if (value->pObj != nullptr && JS_IsCallable_Object(value->pObj)) return true;
      break;
    default:
      break;
  }
  QZError("%s :: invalid script reference", name);
  return false;
}
