// The camera and view built-ins: thin handlers over g_CM and CCamera, and the per-view getters and
// setters, which forward to the built-in variables of the running room's views. Camera handlers
// start their result as the real -1, report a wrong argument count with their own message, and
// ignore an id without a camera. Registered by CCameraManager::SetupKQLFunctions.
#include "draw/CameraManager.h"

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "draw/Camera.h"
#include "render/RenderTarget.h"

namespace {

// False (after the report) when the count differs.
bool CountIs(int argc, int wanted, const char* message) {
  // This is the shared count check: a mismatch is reported with the caller's own message, and the
  // caller then leaves its result as it stood.
  if (argc == wanted) return true;
  QZError("%s", message);
  return false;
}

// This looks up the camera whose id is argument 0. Callers treat a null return as an unknown id
// and do nothing.
CCamera* CameraArg(RValue* args) { return g_CM.GetCamera(QZGetInt32(args, 0)); }

// The first camera argument of a handler taking exactly `count` arguments, or null.
CCamera* Start(RValue& result, int argc, int count, const char* message, RValue* args) {
  // The result is set to -1 before any check. A wrong count or unknown camera therefore returns
  // -1, and only a handler that gets a camera can overwrite it.
  Result_Real(result, -1.0);
  if (!CountIs(argc, count, message)) return nullptr;
  return CameraArg(args);
}

// The 16-element array is built directly: it is owned by g_CurrentArrayOwner and each element gets
// its matrix value as a real. The old result is released with FREE_RValue__Pre before it is
// switched to the new array with flags cleared.
void ResultMatrix(RValue& result, const qzMatrix& m) {
  RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
  a->m_pOwner = g_CurrentArrayOwner;
  a->Resize(16);
  for (int i = 0; i < 16; ++i) a->m_pArray[i].val = m.m[i];
  FREE_RValue__Pre(&result);
  result.pRefArray = a;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
}

// This is shared by both matrix setters; view picks the matrix written and the name used in
// messages. Checks run in the order count, camera, array kind, then length. Any failure leaves the
// result at -1 and the camera unchanged, and an unknown camera is not reported.
void SetMatrix(RValue& result, int argc, RValue* args, bool view) {
  const char* name = view ? "camera_set_view_mat" : "camera_set_proj_mat";
  Result_Real(result, -1.0);
  if (argc != 2) {
    QZError("%s() - wrong number of arguments", name);
    return;
  }
  CCamera* camera = CameraArg(args);
  if (camera == nullptr) return;
  if (RValue_Kind(&args[1]) != VALUE_ARRAY || args[1].pRefArray == nullptr) {
    QZError("%s() - array invalid (has it been created properly?)", name);
    return;
  }
  RefDynamicArrayOfRValue* array = args[1].pRefArray;
  if (Array_GetLength(array) != 16) {
    QZError("%s() - must be 16 entries in array", name);
    return;
  }
  qzMatrix m;
  // Each entry is read as a real and narrowed to float. Order is kept, so entry i becomes element
  // i.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(REAL_RValue_Ex(Array_GetEntry(array, i)));
  // A pending rectangle is built first, so it cannot later overwrite the matrix set here.
  if (camera->IsViewDirty()) camera->BuildView();
  if (view) {
    camera->SetViewMat(m);
  } else {
    camera->SetProjMat(m);
  }
}

// The result stays -1 if any argument is given; otherwise it is the new camera's id.
void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Result_Real(result, -1.0);
  if (!CountIs(argc, 0, "camera_create() - doesn't take any arguments")) return;
  Result_Real(result, g_CM.CreateCamera()->GetID());
}

// At least four arguments are required: x, y, width and height. Optional angle, target instance, x
// and y speed, and x and y border follow. Missing ones default to angle 0, target -1, speeds -1
// and borders 0. Example: six arguments take the target from argument 5 and leave speeds at -1.
// BuildView runs last so the matrices match every value set.
void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  Result_Real(result, -1.0);
  if (argc < 4) {
    QZError("camera_create_view() - must have at least 4 arguments");
    return;
  }
  CCamera* camera = g_CM.CreateCamera();
  Result_Real(result, camera->GetID());
  camera->SetViewX(QZGetFloat(args, 0));
  camera->SetViewY(QZGetFloat(args, 1));
  camera->SetViewWidth(QZGetFloat(args, 2));
  camera->SetViewHeight(QZGetFloat(args, 3));
  camera->SetViewAngle(argc > 4 ? QZGetFloat(args, 4) : 0.0f);
  camera->SetTargetInstance(argc > 5 ? QZGetInt32(args, 5) : -1);
  camera->SetViewSpeedX(argc > 6 ? QZGetFloat(args, 6) : -1.0f);
  camera->SetViewSpeedY(argc > 7 ? QZGetFloat(args, 7) : -1.0f);
  camera->SetViewBorderX(argc > 8 ? QZGetFloat(args, 8) : 0.0f);
  camera->SetViewBorderY(argc > 9 ? QZGetFloat(args, 9) : 0.0f);
  camera->BuildView();
}

// This destroys by the id the camera itself reports, and the result stays -1.
void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CCamera* camera = Start(result, argc, 1, "camera_destroy() - wrong number of arguments", args);
  if (camera != nullptr) g_CM.DestroyCamera(camera->GetID());
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CCamera* camera = Start(result, argc, 1, "camera_apply() - wrong number of arguments", args);
  if (camera != nullptr) camera->ApplyMatrices();
}

// The result is -1 when no camera is active.
void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*) {
  CCamera* camera = g_CM.GetActiveCamera();
  Result_Real(result, camera != nullptr ? camera->GetID() : -1);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // g_DefaultCameraID is returned only while a camera with that id still exists; otherwise the
  // result is -1.
  CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
  Result_Real(result, camera != nullptr ? camera->GetID() : -1);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Only an existing camera becomes the default, and an unknown id leaves it as it was. There is
  // no count check, and the result is never set.
  if (CCamera* camera = CameraArg(args)) g_DefaultCameraID = camera->GetID();
}

void F_CameraSetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetMatrix(result, argc, args, true);
}
void F_CameraSetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  SetMatrix(result, argc, args, false);
}

// Start has already required exactly two arguments. The script value is handed over as a pointer
// to args[1].
void F_CameraSetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 2, "camera_set_update_script() - wrong number of arguments", args))
    c->SetUpdateScript(&args[1]);
}
void F_CameraSetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 2, "camera_set_begin_script() - wrong number of arguments", args))
    c->SetBeginScript(&args[1]);
}
void F_CameraSetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 2, "camera_set_end_script() - wrong number of arguments", args))
    c->SetEndScript(&args[1]);
}

// Position, size and angle changes only mark the view dirty. The matrices are rebuilt on a later
// BuildView, which the matrix getters and setters trigger. The speed, border and target setters
// below do not mark it dirty.
void F_CameraSetViewPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 3, "camera_set_view_pos() - wrong number of arguments", args)) {
    c->SetViewX(QZGetFloat(args, 1));
    c->SetViewY(QZGetFloat(args, 2));
    c->SetViewDirty(true);
  }
}
void F_CameraSetViewSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 3, "camera_set_view_size() - wrong number of arguments", args)) {
    c->SetViewWidth(QZGetFloat(args, 1));
    c->SetViewHeight(QZGetFloat(args, 2));
    c->SetViewDirty(true);
  }
}
void F_CameraSetViewSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 3, "camera_set_view_speed() - wrong number of arguments", args)) {
    c->SetViewSpeedX(QZGetFloat(args, 1));
    c->SetViewSpeedY(QZGetFloat(args, 2));
  }
}
void F_CameraSetViewBorder(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 3, "camera_set_view_border() - wrong number of arguments", args)) {
    c->SetViewBorderX(QZGetFloat(args, 1));
    c->SetViewBorderY(QZGetFloat(args, 2));
  }
}
void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 2, "camera_set_view_angle() - wrong number of arguments", args)) {
    c->SetViewAngle(QZGetFloat(args, 1));
    c->SetViewDirty(true);
  }
}
void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (CCamera* c = Start(result, argc, 2, "camera_set_view_target() - wrong number of arguments", args))
    c->SetTargetInstance(QZGetInt32(args, 1));
}

// A dirty view is rebuilt first, so the returned matrix reflects the latest position, size and
// angle.
void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CCamera* c = Start(result, argc, 1, "camera_get_view_mat() - wrong number of arguments", args);
  if (c == nullptr) return;
  if (c->IsViewDirty()) c->BuildView();
  ResultMatrix(result, c->GetViewMat());
}

// The projection as applied: flipped in y while drawing goes to the screen.
void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CCamera* c = Start(result, argc, 1, "camera_get_proj_mat() - wrong number of arguments", args);
  if (c == nullptr) return;
  if (c->IsViewDirty()) c->BuildView();
  qzMatrix m = c->GetProjMat();
  // Only the local copy changes. While g_RenderTargetActive is not -1, elements 1, 5, 9 and 13 are
  // negated, flipping y in the returned matrix, and the camera's own projection keeps its sign.
  if (g_RenderTargetActive != -1)
    for (int r = 0; r < 4; ++r) m.m[4 * r + 1] = -m.m[4 * r + 1];
  ResultMatrix(result, m);
}

// This is the common body of the three script getters. get is the CCamera accessor to call, and
// the value it points to is copied into the result, replacing the -1 from Start.
void GetScript(RValue& result, int argc, RValue* args, const char* message, const RValue* (CCamera::*get)() const) {
  CCamera* c = Start(result, argc, 1, message, args);
  if (c != nullptr) Result_Copy(result, (c->*get)());
}
void F_CameraGetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  GetScript(result, argc, args, "camera_get_update_script() - wrong number of arguments", &CCamera::GetUpdateScript);
}
void F_CameraGetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  GetScript(result, argc, args, "camera_get_begin_script() - wrong number of arguments", &CCamera::GetBeginScript);
}
void F_CameraGetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  GetScript(result, argc, args, "camera_get_end_script() - wrong number of arguments", &CCamera::GetEndScript);
}

// The field getters, one row each: the message and the member read.
#define CAMERA_GETTER(Handler, name, expr)                                                    \
  void Handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {              \
    if (CCamera* c = Start(result, argc, 1, name "() - wrong number of arguments", args))     \
      Result_Real(result, c->expr);                                                           \
  }
// Each row expands to a handler that requires one argument, finds the camera and returns the
// member as a real, or -1 otherwise.
CAMERA_GETTER(F_CameraGetViewX, "camera_get_view_x", GetViewX())
CAMERA_GETTER(F_CameraGetViewY, "camera_get_view_y", GetViewY())
CAMERA_GETTER(F_CameraGetViewWidth, "camera_get_view_width", GetViewWidth())
CAMERA_GETTER(F_CameraGetViewHeight, "camera_get_view_height", GetViewHeight())
CAMERA_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", GetViewSpeedX())
CAMERA_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", GetViewSpeedY())
CAMERA_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", GetViewBorderX())
CAMERA_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", GetViewBorderY())
CAMERA_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", GetViewAngle())
CAMERA_GETTER(F_CameraGetViewTarget, "camera_get_view_target", GetTargetInstance())
#undef CAMERA_GETTER

// ---- Views: forwarded to the built-in variables of the same field ----

enum ViewField { kCamera, kVisible, kXport, kYport, kWport, kHport, kSurfaceId, kViewFields };

// The built-in variable row of a field, found on first use.
const SBuiltinVariable* ViewVariable(ViewField field) {
  // Row indices are cached across calls, with -1 meaning not found yet. A name still missing from
  // the table is therefore searched again on every call.
  static int rows[kViewFields] = {-1, -1, -1, -1, -1, -1, -1};
  static const char* const names[kViewFields] = {"view_camera", "view_visible", "view_xport", "view_yport",
                                                 "view_wport",  "view_hport",   "view_surface_id"};
  if (rows[field] < 0) rows[field] = Variable_BuiltIn_Find(names[field]);
  // A negative index gives null, which the view accessors treat as nothing to do.
  return rows[field] >= 0 ? &builtin_variables[rows[field]] : nullptr;
}

// The variable's getter is called with argument 0 as the view index. If there is no row or no
// getter, the result is left as it came in.
void ViewGet(RValue& result, CInstance* self, RValue* args, ViewField field) {
  const SBuiltinVariable* row = ViewVariable(field);
  if (row != nullptr && row->f_get != nullptr) row->f_get(self, QZGetInt32(args, 0), &result);
}

// The setter receives argument 0 as the view index and args[1] as the value. No argument count is
// checked here.
void ViewSet(CInstance* self, RValue* args, ViewField field) {
  const SBuiltinVariable* row = ViewVariable(field);
  if (row != nullptr && row->f_set != nullptr) row->f_set(self, QZGetInt32(args, 0), &args[1]);
}

// Each row defines the getter and setter handlers for one view field. The setters never touch
// their result.
#define VIEW_PAIR(Field, GetHandler, SetHandler)                                                                  \
  void GetHandler(RValue& r, CInstance* self, CInstance*, int, RValue* args) { ViewGet(r, self, args, Field); } \
  void SetHandler(RValue&, CInstance* self, CInstance*, int, RValue* args) { ViewSet(self, args, Field); }
VIEW_PAIR(kCamera, F_ViewGetCamera, F_ViewSetCamera)
VIEW_PAIR(kVisible, F_ViewGetVisible, F_ViewSetVisible)
VIEW_PAIR(kXport, F_ViewGetXport, F_ViewSetXport)
VIEW_PAIR(kYport, F_ViewGetYport, F_ViewSetYport)
VIEW_PAIR(kWport, F_ViewGetWport, F_ViewSetWport)
VIEW_PAIR(kHport, F_ViewGetHport, F_ViewSetHport)
VIEW_PAIR(kSurfaceId, F_ViewGetSurfaceId, F_ViewSetSurfaceId)
#undef VIEW_PAIR

}  // namespace

// Each built-in is registered by name with its handler and argument count. camera_create_view is
// registered with 4, although its handler reads up to ten arguments.
void CCameraManager::SetupKQLFunctions() {
  Function_Add("camera_create", F_CameraCreate, 0, true);
  Function_Add("camera_create_view", F_CameraCreateView, 4, true);
  Function_Add("camera_destroy", F_CameraDestroy, 1, true);
  Function_Add("camera_apply", F_CameraApply, 1, true);
  Function_Add("camera_get_active", F_CameraGetActive, 0, true);
  Function_Add("camera_get_default", F_CameraGetDefault, 0, true);
  Function_Add("camera_set_default", F_CameraSetDefault, 1, true);
  Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2, true);
  Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2, true);
  Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2, true);
  Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2, true);
  Function_Add("camera_set_end_script", F_CameraSetEndScript, 2, true);
  Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3, true);
  Function_Add("camera_set_view_size", F_CameraSetViewSize, 3, true);
  Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3, true);
  Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3, true);
  Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2, true);
  Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2, true);
  Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1, true);
  Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1, true);
  Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1, true);
  Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1, true);
  Function_Add("camera_get_end_script", F_CameraGetEndScript, 1, true);
  Function_Add("camera_get_view_x", F_CameraGetViewX, 1, true);
  Function_Add("camera_get_view_y", F_CameraGetViewY, 1, true);
  Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1, true);
  Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1, true);
  Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, true);
  Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, true);
  Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1, true);
  Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1, true);
  Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1, true);
  Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1, true);
  Function_Add("view_get_camera", F_ViewGetCamera, 1, true);
  Function_Add("view_get_visible", F_ViewGetVisible, 1, true);
  Function_Add("view_get_xport", F_ViewGetXport, 1, true);
  Function_Add("view_get_yport", F_ViewGetYport, 1, true);
  Function_Add("view_get_wport", F_ViewGetWport, 1, true);
  Function_Add("view_get_hport", F_ViewGetHport, 1, true);
  Function_Add("view_get_surface_id", F_ViewGetSurfaceId, 1, true);
  Function_Add("view_set_camera", F_ViewSetCamera, 2, true);
  Function_Add("view_set_visible", F_ViewSetVisible, 2, true);
  Function_Add("view_set_xport", F_ViewSetXport, 2, true);
  Function_Add("view_set_yport", F_ViewSetYport, 2, true);
  Function_Add("view_set_wport", F_ViewSetWport, 2, true);
  Function_Add("view_set_hport", F_ViewSetHport, 2, true);
  Function_Add("view_set_surface_id", F_ViewSetSurfaceId, 2, true);
}
