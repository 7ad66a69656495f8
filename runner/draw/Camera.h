// CCamera: turns a rectangle of the room into the view and projection matrices drawing uses. A
// camera can follow an instance or object inside a border at a limited speed, run begin, end and
// update scripts, and take view and projection matrices set directly by game code. The registry
// (ids, active camera, room cameras) is CameraManager.h. Main thread only.
//
// The six matrices are kept consistent: view-projection is always view x projection and the three
// inverses follow their matrices. Setters of single fields never rebuild anything; callers mark the
// view dirty when the rectangle or angle changed.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "render/Matrix.h"

class CCamera;
struct GCContext;
class IBuffer;

// Keeps function objects stored as camera scripts reachable: made when a camera first stores one,
// a root of the collector until its camera is destroyed (Detach), then freed like any object.
class Camera_GCProxy : public QZObjectBase {
 public:
  explicit Camera_GCProxy(CCamera* camera);
  ~Camera_GCProxy() override;
  // Marks the proxy and, when marked now and still attached, its camera's three script values.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;
  // Forgets the camera and leaves the collector's roots.
  void Detach();

  CCamera* m_pCamera;
};

class CCamera {
 public:
  CCamera();
  // Detaches the proxy and releases the three script values.
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  // Rebuild the view and projection around a centre: 2D looks from z -16000 with an orthographic
  // projection; 3D looks from z -width with a perspective one. Both clear the view-dirty flag.
  void Build2DView(float cx, float cy);
  void Build3DView(float cx, float cy);
  // 3D when the projection is perspective, else 2D, centred on the view rectangle.
  void BuildView();
  bool IsOrthoProj() const { return m_projMat.m[11] == 0.0f; }
  bool Is2D() const { return m_is2D; }
  bool Update2D();
  bool IsViewDirty() const { return m_viewDirty; }
  void SetViewDirty(bool dirty) { m_viewDirty = dirty; }

  // Makes the camera's matrices current (rebuilding a dirty view first) and sets the view area and
  // room extents from them. While drawing to the screen the projection is flipped in y.
  void ApplyMatrices();
  // One step of following a target at (targetX, targetY): the view keeps the border from its
  // edges, stays inside the room (0 to roomWidth, roomHeight) and moves at most the view speed;
  // the view is rebuilt. The scripts and the target's lookup are the room's (room/RoomCamera.h).
  void Follow(float targetX, float targetY, int roomWidth, int roomHeight);

  float GetViewX() const { return m_viewX; }
  float GetViewY() const { return m_viewY; }
  float GetViewWidth() const { return m_viewWidth; }
  float GetViewHeight() const { return m_viewHeight; }
  float GetViewSpeedX() const { return m_speedX; }
  float GetViewSpeedY() const { return m_speedY; }
  float GetViewBorderX() const { return m_borderX; }
  float GetViewBorderY() const { return m_borderY; }
  float GetViewAngle() const { return m_viewAngle; }
  int GetTargetInstance() const { return m_targetInstance; }
  int GetID() const { return m_id; }
  void SetViewX(float v) { m_viewX = v; }
  void SetViewY(float v) { m_viewY = v; }
  void SetViewWidth(float v) { m_viewWidth = v; }
  void SetViewHeight(float v) { m_viewHeight = v; }
  void SetViewSpeedX(float v) { m_speedX = v; }
  void SetViewSpeedY(float v) { m_speedY = v; }
  void SetViewBorderX(float v) { m_borderX = v; }
  void SetViewBorderY(float v) { m_borderY = v; }
  void SetViewAngle(float v) { m_viewAngle = v; }
  void SetTargetInstance(int v) { m_targetInstance = v; }
  void SetID(int id) { m_id = id; }

  // Store a matrix and its inverse, recompute view-projection, its inverse and the is-2D flag.
  void SetProjMat(const qzMatrix& m);
  void SetViewMat(const qzMatrix& m);
  qzMatrix GetProjMat() const { return m_projMat; }
  qzMatrix GetViewMat() const { return m_viewMat; }
  qzMatrix GetViewProjMat() const { return m_viewProjMat; }
  qzMatrix GetInvProjMat() const { return m_invProjMat; }
  qzMatrix GetInvViewMat() const { return m_invViewMat; }
  qzMatrix GetInvViewProjMat() const { return m_invViewProjMat; }

  // Store a copy of a script value (a script index or a function object); the value is reported
  // through ValidateValidScriptValue but stored either way.
  void SetBeginScript(const RValue* value);
  void SetEndScript(const RValue* value);
  void SetUpdateScript(const RValue* value);
  const RValue* GetBeginScript() const { return &m_beginScript; }
  const RValue* GetEndScript() const { return &m_endScript; }
  const RValue* GetUpdateScript() const { return &m_updateScript; }

  qzVector3 GetCamPos() const;
  qzVector3 GetCamDir() const;
  qzVector3 GetCamUp() const;
  qzVector3 GetCamRight() const;
  // The six matrices, the view rectangle and the angle of another camera.
  void CopyFrom(const CCamera& other);
  void Mark4GC();

  // The 448-byte saved form (CameraManager.h gives the layout). DeSerialize reads into this camera
  // and returns false on a short read.
  void Serialize(IBuffer* buffer) const;
  bool DeSerialize(IBuffer* buffer);

  Camera_GCProxy* m_pGCProxy;
  qzMatrix m_projMat;
  qzMatrix m_viewMat;
  qzMatrix m_viewProjMat;
  qzMatrix m_invProjMat;
  qzMatrix m_invViewMat;
  qzMatrix m_invViewProjMat;
  float m_viewX, m_viewY, m_viewWidth, m_viewHeight;
  float m_speedX, m_speedY;  // most the view moves per update while following; negative: no limit
  float m_borderX, m_borderY;
  float m_viewAngle;         // degrees
  // -1 nothing; 0-99999 an object (its first live instance); above 99999 an instance id.
  int32_t m_targetInstance;
  int32_t m_id;
  RValue m_beginScript, m_endScript, m_updateScript;  // the real -1 means none
  bool m_is2D;
  bool m_viewDirty;
  bool m_automatic;  // cloned for a room: destroyed when the room ends
  bool m_keep;       // the room persists: its end keeps the camera

 private:
  void StoreScript(RValue* slot, const RValue* value, const char* name);
  void RecomputeViewProj();
  void Rebuild();
};

// Accepts the number kinds (real, int32, int64, bool) and callable objects; anything else reports
// "%s :: invalid script reference" with the name through QZError. True when accepted.
bool ValidateValidScriptValue(const RValue* value, const char* name);
