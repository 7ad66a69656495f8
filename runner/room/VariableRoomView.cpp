// The room background and view variables: the running room's colour settings, its eight legacy
// background slots and its eight views. See VariableRoomView.h.
//
// The array index selects slot or view i when, taken as unsigned, it is at most 7; any other index
// (negative or absent included) selects 0. Without a room getters answer -1 (background_width,
// background_height and view_camera 0) and setters change nothing; the setters that move a view's
// rectangle, port or angle also mark the room extents for recomputation, with or without a room.
#include <cmath>

#include "core/BuiltinResult.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "draw/Background.h"
#include "draw/DrawFrame.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "room/VariableRoomView.h"

namespace {

// Taking the index as unsigned folds negative values into the large range, so one comparison
// covers both ends: 3 gives 3, while 8 and -1 (4294967295 unsigned) both give 0.
int Slot(int index) { return static_cast<unsigned>(index) <= 7u ? index : 0; }

bool Real(RValue* out, double v) {
  Result_Real(*out, v);
  return true;
}

// A value already tagged as a real is read directly; any other kind goes through REAL_RValue_Ex.
double ValueOf(const RValue* v) { return (v->kind & MASK_KIND_RVALUE) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }
// std::nearbyint rounds in the current rounding mode, which by default is to nearest with ties to
// even: 2.5 gives 2, 3.5 gives 4, -0.4 gives -0.
double Rounded(const RValue* v) { return std::nearbyint(ValueOf(v)); }

// Null when no room is running or when the selected slot holds no entry; callers treat both cases
// the same way.
CBackKQ* Back(int index) { return Run_Room != nullptr ? Run_Room->m_pBackgrounds[Slot(index)] : nullptr; }
CViewKQ* View(int index) { return Run_Room != nullptr ? Run_Room->m_pViews[Slot(index)] : nullptr; }

// Getter and setter pairs generated for the slot and view fields. Kinds: a float field (v as
// float), an int field (v rounded), a flag field (v rounded > 0).
#define BACK_FLOAT(Name, field)                                                                         \
  bool GV_##Name(CInstance*, int i, RValue* out) { return Real(out, Back(i) ? Back(i)->field : -1.0); } \
  bool SV_##Name(CInstance*, int i, RValue* v) {                                                        \
    if (CBackKQ* b = Back(i)) b->field = static_cast<float>(ValueOf(v));                                \
    return true;                                                                                        \
  }
// The getter answers 1 or 0, or -1 without a slot. The setter stores whether the rounded value is
// above zero, so 0.5 (rounded to 0) stores false, 0.6 stores true, and any negative value stores
// false.
#define BACK_FLAG(Name, field)                                                                               \
  bool GV_##Name(CInstance*, int i, RValue* out) { return Real(out, Back(i) ? (Back(i)->field ? 1 : 0) : -1); } \
  bool SV_##Name(CInstance*, int i, RValue* v) {                                                             \
    if (CBackKQ* b = Back(i)) b->field = Rounded(v) > 0;                                                     \
    return true;                                                                                             \
  }
// The extents are marked outside the if, so they are marked even when no room or view exists and
// nothing was written. The field is stored as a float without rounding.
#define VIEW_RECT(Name, field)                                                                          \
  bool GV_##Name(CInstance*, int i, RValue* out) { return Real(out, View(i) ? View(i)->field : -1.0); } \
  bool SV_##Name(CInstance*, int i, RValue* v) {                                                        \
    if (CViewKQ* w = View(i)) w->field = static_cast<float>(ValueOf(v));                                \
    DirtyRoomExtents();                                                                                 \
    return true;                                                                                        \
  }
// Like the rectangle fields, except the port is stored as a rounded int32: setting 10.5 stores 10
// (ties to even), and reading it back answers 10.0.
#define VIEW_PORT(Name, field)                                                                          \
  bool GV_##Name(CInstance*, int i, RValue* out) { return Real(out, View(i) ? View(i)->field : -1.0); } \
  bool SV_##Name(CInstance*, int i, RValue* v) {                                                        \
    if (CViewKQ* w = View(i)) w->field = static_cast<int32_t>(Rounded(v));                             \
    DirtyRoomExtents();                                                                                 \
    return true;                                                                                        \
  }
// The same rounding as the port fields, but without marking the room extents, so changing borders,
// speeds, the followed object or the surface leaves the extents untouched.
#define VIEW_INT(Name, field)                                                                           \
  bool GV_##Name(CInstance*, int i, RValue* out) { return Real(out, View(i) ? View(i)->field : -1.0); } \
  bool SV_##Name(CInstance*, int i, RValue* v) {                                                        \
    if (CViewKQ* w = View(i)) w->field = static_cast<int32_t>(Rounded(v));                             \
    return true;                                                                                        \
  }

// Each line expands to one getter and setter pair named GV_/SV_ plus the first argument. Which
// macro a field uses decides its conversion, and for views whether writing it marks the room
// extents. view_angle uses VIEW_RECT, so it marks the extents too.
BACK_FLAG(BackgroundVisible, visible)
BACK_FLAG(BackgroundForeground, foreground)
BACK_FLAG(BackgroundHTiled, htiled)
BACK_FLAG(BackgroundVTiled, vtiled)
BACK_FLOAT(BackgroundX, x)
BACK_FLOAT(BackgroundY, y)
BACK_FLOAT(BackgroundXScale, xscale)
BACK_FLOAT(BackgroundYScale, yscale)
BACK_FLOAT(BackgroundHSpeed, hspeed)
BACK_FLOAT(BackgroundVSpeed, vspeed)
BACK_FLOAT(BackgroundAlpha, alpha)
VIEW_RECT(ViewXview, viewX)
VIEW_RECT(ViewYview, viewY)
VIEW_RECT(ViewWview, viewW)
VIEW_RECT(ViewHview, viewH)
VIEW_RECT(ViewAngle, angle)
VIEW_PORT(ViewXport, portX)
VIEW_PORT(ViewYport, portY)
VIEW_PORT(ViewWport, portW)
VIEW_PORT(ViewHport, portH)
VIEW_INT(ViewHBorder, hborder)
VIEW_INT(ViewVBorder, vborder)
VIEW_INT(ViewHSpeed, hspeed)
VIEW_INT(ViewVSpeed, vspeed)
VIEW_INT(ViewObject, index)
VIEW_INT(ViewSurfaceID, surfaceId)

bool GV_BackgroundColor(CInstance*, int, RValue* out) {
  // The array index is ignored because the colour belongs to the room, not to a slot.
  return Real(out, Run_Room != nullptr ? static_cast<double>(Run_Room->m_colour) : -1.0);
}
bool SV_BackgroundColor(CInstance*, int, RValue* v) {
  // The value is rounded, converted to int64, then to uint32, which wraps modulo 2^32: setting -1
  // stores 4294967295, while an in-range value such as 255.4 stores 255.
  if (Run_Room != nullptr) Run_Room->m_colour = static_cast<uint32_t>(static_cast<int64_t>(Rounded(v)));
  return true;
}
bool GV_BackgroundShowColor(CInstance*, int, RValue* out) {
  // The nested conditional reads as: no room gives -1, otherwise 1 or 0 from the flag.
  return Real(out, Run_Room == nullptr ? -1 : Run_Room->m_showColour ? 1 : 0);
}
bool SV_BackgroundShowColor(CInstance*, int, RValue* v) {
  if (Run_Room != nullptr) Run_Room->m_showColour = Rounded(v) > 0;
  return true;
}
// Only the stored index is read or written here; BackgroundSize checks whether that index names an
// existing background.
bool GV_BackgroundIndex(CInstance*, int i, RValue* out) { return Real(out, Back(i) ? Back(i)->index : -1); }
bool SV_BackgroundIndex(CInstance*, int i, RValue* v) {
  if (CBackKQ* b = Back(i)) b->index = static_cast<int32_t>(Rounded(v));
  return true;
}
bool GV_BackgroundBlend(CInstance*, int i, RValue* out) {
  // The stored blend is unsigned but is read back through int32, so a blend set from -1 answers -1
  // rather than 4294967295.
  return Real(out, Back(i) ? static_cast<double>(static_cast<int32_t>(Back(i)->blend)) : -1.0);
}
bool SV_BackgroundBlend(CInstance*, int i, RValue* v) {
  if (CBackKQ* b = Back(i)) b->blend = static_cast<uint32_t>(static_cast<int32_t>(Rounded(v)));
  return true;
}
// Answers 0, not -1, when there is no slot, when Background_Exists rejects the stored index, or
// when Background_Data gives null. Otherwise it answers the background resource's width or height,
// so the value follows background_index.
int BackgroundSize(int i, bool width) {
  CBackKQ* b = Back(i);
  if (b == nullptr || !Background_Exists(b->index)) return 0;
  CBackground* bg = Background_Data(b->index);
  return bg == nullptr ? 0 : width ? bg->GetWidth() : bg->GetHeight();
}
// Read-only: registration passes no setter for these two rows.
bool GV_BackgroundWidth(CInstance*, int i, RValue* out) { return Real(out, BackgroundSize(i, true)); }
bool GV_BackgroundHeight(CInstance*, int i, RValue* out) { return Real(out, BackgroundSize(i, false)); }

// Room-wide like the colour settings, so the array index is ignored.
bool GV_ViewEnabled(CInstance*, int, RValue* out) {
  return Real(out, Run_Room == nullptr ? -1 : Run_Room->m_enableViews ? 1 : 0);
}
bool SV_ViewEnabled(CInstance*, int, RValue* v) {
  if (Run_Room != nullptr) Run_Room->m_enableViews = Rounded(v) > 0;
  return true;
}
// The index is ignored and the answer is the global Current_View, or -1 without a room. No setter
// is registered.
bool GV_ViewCurrent(CInstance*, int, RValue* out) { return Real(out, Run_Room != nullptr ? Current_View : -1); }
bool GV_ViewVisible(CInstance*, int i, RValue* out) { return Real(out, View(i) ? (View(i)->visible ? 1 : 0) : -1); }
bool SV_ViewVisible(CInstance*, int i, RValue* v) {
  if (CViewKQ* w = View(i)) w->visible = Rounded(v) > 0;
  return true;
}
// Unlike the other view getters, a missing room or view answers 0 rather than -1.
bool GV_ViewCamera(CInstance*, int i, RValue* out) { return Real(out, View(i) ? View(i)->cameraId : 0); }
bool SV_ViewCamera(CInstance*, int i, RValue* v) {
  if (CViewKQ* w = View(i)) w->cameraId = static_cast<int32_t>(Rounded(v));
  return true;
}

}  // namespace

// The lambda's last argument is true exactly when a setter is given, so the read-only rows
// (background_width, background_height, view_current) are registered with false.
void InitRoomBackgroundViewVariables() {
  auto add = [](const char* name, PFUNC_BUILTIN_GET get, PFUNC_BUILTIN_SET set) {
    Variable_BuiltIn_Add(name, get, set, set != nullptr);
  };
  add("background_color", GV_BackgroundColor, SV_BackgroundColor);
  add("background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor);
  // The British spellings bind the same getter and setter pairs, so both names read and write the
  // same room fields.
  add("background_colour", GV_BackgroundColor, SV_BackgroundColor);
  add("background_showcolour", GV_BackgroundShowColor, SV_BackgroundShowColor);
  add("background_visible", GV_BackgroundVisible, SV_BackgroundVisible);
  add("background_foreground", GV_BackgroundForeground, SV_BackgroundForeground);
  add("background_index", GV_BackgroundIndex, SV_BackgroundIndex);
  add("background_x", GV_BackgroundX, SV_BackgroundX);
  add("background_y", GV_BackgroundY, SV_BackgroundY);
  add("background_width", GV_BackgroundWidth, nullptr);
  add("background_height", GV_BackgroundHeight, nullptr);
  add("background_htiled", GV_BackgroundHTiled, SV_BackgroundHTiled);
  add("background_vtiled", GV_BackgroundVTiled, SV_BackgroundVTiled);
  add("background_xscale", GV_BackgroundXScale, SV_BackgroundXScale);
  add("background_yscale", GV_BackgroundYScale, SV_BackgroundYScale);
  add("background_hspeed", GV_BackgroundHSpeed, SV_BackgroundHSpeed);
  add("background_vspeed", GV_BackgroundVSpeed, SV_BackgroundVSpeed);
  add("background_blend", GV_BackgroundBlend, SV_BackgroundBlend);
  add("background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha);
  add("view_enabled", GV_ViewEnabled, SV_ViewEnabled);
  add("view_current", GV_ViewCurrent, nullptr);
  add("view_visible", GV_ViewVisible, SV_ViewVisible);
  add("view_xview", GV_ViewXview, SV_ViewXview);
  add("view_yview", GV_ViewYview, SV_ViewYview);
  add("view_wview", GV_ViewWview, SV_ViewWview);
  add("view_hview", GV_ViewHview, SV_ViewHview);
  add("view_xport", GV_ViewXport, SV_ViewXport);
  add("view_yport", GV_ViewYport, SV_ViewYport);
  add("view_wport", GV_ViewWport, SV_ViewWport);
  add("view_hport", GV_ViewHport, SV_ViewHport);
  add("view_angle", GV_ViewAngle, SV_ViewAngle);
  add("view_hborder", GV_ViewHBorder, SV_ViewHBorder);
  add("view_vborder", GV_ViewVBorder, SV_ViewVBorder);
  add("view_hspeed", GV_ViewHSpeed, SV_ViewHSpeed);
  add("view_vspeed", GV_ViewVSpeed, SV_ViewVSpeed);
  add("view_object", GV_ViewObject, SV_ViewObject);
  add("view_surface_id", GV_ViewSurfaceID, SV_ViewSurfaceID);
  add("view_camera", GV_ViewCamera, SV_ViewCamera);
}
