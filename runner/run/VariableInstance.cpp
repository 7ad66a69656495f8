// The instance built-in variables: the first 89 rows of the built-in variable table, whose getters
// read and setters write the fields of the instance being accessed or call its methods (so
// assigning x moves the instance and assigning solid changes its place in the collision index).
//
// Getters produce reals unless a row says otherwise. Setters take a real's payload and convert any
// other kind with REAL_RValue_Ex (whose errors are theirs); float fields take the value narrowed.
// "Rounded" is to nearest, halves to even; a flag from v is set when v, narrowed and rounded, is
// not 0.
#include <cmath>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomWorld.h"
#include "run/CollisionIndex.h"
#include "run/EventData.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/VariablePhysics.h"
#include "run/Options.h"
#include "run/VariableGlobalBuiltIn.h"

namespace {

// ---- Conventions ------------------------------------------------------------------------------

inline bool Real(RValue* out, double d) {
  // Every getter ends with this, so each getter returns true and leaves a real with cleared flags,
  // whatever the result held before.
  out->val = d;
  out->flags = 0;
  out->kind = VALUE_REAL;
  return true;
}

// Only the kind bits decide. A real's payload is used without any call, and every other kind,
// including strings and undefined, goes through REAL_RValue_Ex.
inline double V(RValue* value) {
  return RValue_Kind(value) == VALUE_REAL ? value->val : REAL_RValue_Ex(value);
}

// Narrowing loses precision before the value reaches a float field, so 0.1 is stored as the
// nearest float, not as the double 0.1.
inline float VF(RValue* value) { return static_cast<float>(V(value)); }
// Example: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. The result is then cast to int.
inline int Rounded(double v) { return static_cast<int>(std::nearbyint(v)); }
// Example: 0.4 and 0.5 round to 0 and clear the flag, 0.6 rounds to 1 and sets it, and -0.7 rounds
// to -1 and sets it too. Negative values therefore count as true here, unlike for the timeline
// flags.
inline bool FlagFrom(RValue* value) { return std::nearbyint(VF(value)) != 0.0f; }

// Sets or clears exactly the given bits of i_flags and leaves every other bit as it was.
inline void SetBit(CInstance* self, uint32_t bit, bool on) {
  if (on) self->i_flags |= bit;
  else self->i_flags &= ~bit;
}

// The alarm an array index names: 0 when absent, negative or above 11.
inline int AlarmIndex(int arrayIndex) { return (arrayIndex >= 0 && arrayIndex < INSTANCE_ALARM_COUNT) ? arrayIndex : 0; }

// ---- Position and motion ----------------------------------------------------------------------

bool GV_X(CInstance* self, int, RValue* out) { return Real(out, self->i_x); }
// Both position setters go through SetPosition and pass the other coordinate unchanged, instead of
// writing i_x or i_y. The xprevious/xstart rows below only write their fields.
bool SV_X(CInstance* self, int, RValue* v) {
  self->SetPosition(VF(v), self->i_y);
  return true;
}
bool GV_Y(CInstance* self, int, RValue* out) { return Real(out, self->i_y); }
bool SV_Y(CInstance* self, int, RValue* v) {
  self->SetPosition(self->i_x, VF(v));
  return true;
}
bool GV_XPrevious(CInstance* self, int, RValue* out) { return Real(out, self->i_xprevious); }
// These four rows are plain field writes. Changing them calls no instance method, so it neither
// moves the instance nor touches its box.
bool SV_XPrevious(CInstance* self, int, RValue* v) { return self->i_xprevious = VF(v), true; }
bool GV_YPrevious(CInstance* self, int, RValue* out) { return Real(out, self->i_yprevious); }
bool SV_YPrevious(CInstance* self, int, RValue* v) { return self->i_yprevious = VF(v), true; }
bool GV_XStart(CInstance* self, int, RValue* out) { return Real(out, self->i_xstart); }
bool SV_XStart(CInstance* self, int, RValue* v) { return self->i_xstart = VF(v), true; }
bool GV_YStart(CInstance* self, int, RValue* out) { return Real(out, self->i_ystart); }
bool SV_YStart(CInstance* self, int, RValue* v) { return self->i_ystart = VF(v), true; }
bool GV_Hspeed(CInstance* self, int, RValue* out) { return Real(out, self->i_hspeed); }
// The four motion setters (hspeed, vspeed, direction, speed) go through the instance's Set*
// methods. Friction and the two gravity rows further down write their fields directly.
bool SV_HSpeed(CInstance* self, int, RValue* v) { return self->SetHspeed(VF(v)), true; }
bool GV_Vspeed(CInstance* self, int, RValue* out) { return Real(out, self->i_vspeed); }
bool SV_VSpeed(CInstance* self, int, RValue* v) { return self->SetVspeed(VF(v)), true; }
bool GV_Direction(CInstance* self, int, RValue* out) { return Real(out, self->i_direction); }
bool SV_Direction(CInstance* self, int, RValue* v) { return self->SetDirection(VF(v)), true; }
bool GV_Speed(CInstance* self, int, RValue* out) { return Real(out, self->i_speed); }
bool SV_Speed(CInstance* self, int, RValue* v) { return self->SetSpeed(VF(v)), true; }
bool GV_Friction(CInstance* self, int, RValue* out) { return Real(out, self->i_friction); }
bool SV_Friction(CInstance* self, int, RValue* v) { return self->i_friction = VF(v), true; }
bool GV_Gravity(CInstance* self, int, RValue* out) { return Real(out, self->i_gravity); }
bool SV_Gravity(CInstance* self, int, RValue* v) { return self->i_gravity = VF(v), true; }
bool GV_GravityDir(CInstance* self, int, RValue* out) { return Real(out, self->i_gravitydir); }
bool SV_GravityDir(CInstance* self, int, RValue* v) { return self->i_gravitydir = VF(v), true; }

// ---- Identity, alarms, flags and depth ----------------------------------------------------------

bool GV_InCollisionTree(CInstance* self, int, RValue* out) {
  // Read-only row: it reports the INSTANCE_FLAG_IN_TREE bit as 1 or 0 and never changes the
  // collision index itself.
  return Real(out, (self->i_flags & INSTANCE_FLAG_IN_TREE) != 0 ? 1.0 : 0.0);
}
bool GV_ObjectIndex(CInstance* self, int, RValue* out) { return Real(out, self->i_objindex); }
// Returns -1 only when ClassName gives exactly "Object". A null class name, or any other name,
// yields i_id.
bool GV_Id(CInstance* self, int, RValue* out) {
  const char* cls = self->ClassName();
  return Real(out, (cls != nullptr && std::strcmp(cls, "Object") == 0) ? -1.0 : self->i_id);
}
// Example: alarm[3] reads timer 3, while alarm[-1] and alarm[15] both read timer 0, because
// AlarmIndex maps every out-of-range index there.
bool GV_Alarm(CInstance* self, int index, RValue* out) { return Real(out, self->GetTimer(AlarmIndex(index))); }
bool SV_Alarm(CInstance* self, int index, RValue* v) {
  // Truncates toward zero, so 2.9 sets 2 steps and -2.9 sets -2.
  self->SetTimer(AlarmIndex(index), static_cast<int>(std::trunc(V(v))));
  return true;
}
bool GV_Solid(CInstance* self, int, RValue* out) { return Real(out, (self->i_flags & INSTANCE_FLAG_SOLID) ? 1 : 0); }
bool SV_Solid(CInstance* self, int, RValue* v) {
  // Turning solid on only sets the flag and marks the box dirty. Turning it off may also take the
  // instance out of the collision index (below).
  if (FlagFrom(v)) {
    self->i_flags |= INSTANCE_FLAG_SOLID;
    self->MarkBoxDirty();
    return true;
  }
  self->i_flags &= ~INSTANCE_FLAG_SOLID;
  // A null object counts as not taking part in collisions, so clearing solid then removes the
  // instance unless the fast-collision option is set.
  const CObjectKQ* object = self->i_pObject;
  bool takesPart =
      object != nullptr && (object->m_objFlags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) != 0;
  // Removal happens only when g_fast_collision_add_all_objects is off and the object has neither
  // collision events nor the collision-target flag.
  if (!g_fast_collision_add_all_objects && !takesPart) CollisionRemove(self);
  return true;
}
bool GV_Visible(CInstance* self, int, RValue* out) { return Real(out, (self->i_flags & INSTANCE_FLAG_VISIBLE) ? 1 : 0); }
bool SV_Visible(CInstance* self, int, RValue* v) {
  // RoomWorld_DrawablesChanged is called on every assignment, even when the visible bit ends up
  // unchanged.
  SetBit(self, INSTANCE_FLAG_VISIBLE, FlagFrom(v));
  RoomWorld_DrawablesChanged();
  return true;
}
bool GV_Persistent(CInstance* self, int, RValue* out) {
  return Real(out, (self->i_flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
}
bool SV_Persistent(CInstance* self, int, RValue* v) { return SetBit(self, INSTANCE_FLAG_PERSISTENT, FlagFrom(v)), true; }
bool GV_Depth(CInstance* self, int, RValue* out) { return Real(out, self->i_depth); }
bool SV_Depth(CInstance* self, int, RValue* v) {
  // The comparison is made after narrowing, so assigning the same depth returns without queueing.
  // Only a real change stores the depth and adds the instance to g_InstanceChangeDepth.
  float depth = VF(v);
  if (depth == self->i_depth) return true;
  self->i_depth = depth;
  g_InstanceChangeDepth.AddUnique(self);
  return true;
}

// ---- Bounding box -------------------------------------------------------------------------------

// The single-precision value nearest 1e-5, taken off the inclusive right and bottom edges.
constexpr double kEdgeInset = 9.999999747378752e-06;

// All four bbox getters go through this call. A dirty box is recomputed first, so the getters
// never return a stale i_bbox while the dirty flag is set.
const tagQZRECT& Box(CInstance* self) {
  if ((self->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) self->Compute_BoundingBox(true);
  return self->i_bbox;
}
bool GV_Bbl(CInstance* self, int, RValue* out) { return Real(out, Box(self).left); }
bool GV_Bbt(CInstance* self, int, RValue* out) { return Real(out, Box(self).top); }
// Example: with a right edge of 32, compatibility mode gives 32, and otherwise the result is about
// 31.99999. bbox_bottom follows the same rule. Left and top are never inset.
bool GV_Bbr(CInstance* self, int, RValue* out) {
  double right = Box(self).right;
  return Real(out, g_Collision_Compatibilty_Mode ? right : right - kEdgeInset);
}
bool GV_Bbb(CInstance* self, int, RValue* out) {
  double bottom = Box(self).bottom;
  return Real(out, g_Collision_Compatibilty_Mode ? bottom : bottom - kEdgeInset);
}

// ---- Sprite and image ---------------------------------------------------------------------------

bool GV_SpriteIndex(CInstance* self, int, RValue* out) { return Real(out, self->i_spriteindex); }
// Unlike the other setters, sprite_index converts with INT32_RValue rather than through V/VF.
bool SV_SpriteIndex(CInstance* self, int, RValue* v) { return self->SetSpriteIndex(INT32_RValue(v)), true; }
// The getter goes through GetImageIndex rather than reading i_imageindex, which is the field the
// setter writes.
bool GV_ImageIndex(CInstance* self, int, RValue* out) { return Real(out, self->GetImageIndex()); }
bool SV_ImageIndex(CInstance* self, int, RValue* v) { return self->i_imageindex = VF(v), true; }
bool GV_ImageSingle(CInstance* self, int, RValue* out) {
  // NaN counts as a running animation.
  return Real(out, !(self->i_imagespeed == 0.0f) ? -1.0 : self->GetImageIndex());
}
// Example: -1 sets image_speed to 1 and leaves the index alone. 3 sets image_index to 3 and
// image_speed to 0. Reading image_single afterwards gives -1 whenever image_speed is not exactly
// 0.
bool SV_ImageSingle(CInstance* self, int, RValue* v) {
  double d = V(v);
  if (d < 0.0) {
    self->i_imagespeed = 1.0f;
  } else {
    self->i_imageindex = static_cast<float>(d);
    self->i_imagespeed = 0.0f;
  }
  return true;
}
bool GV_ImageNumber(CInstance* self, int, RValue* out) { return Real(out, self->GetImageNumber()); }
// Computed in float from the sprite's size and this instance's scale. Example: a 32-pixel-wide
// sprite with image_xscale -2 gives -64, and an index with no sprite data gives 0.
bool GV_SpriteWidth(CInstance* self, int, RValue* out) {
  CSprite* s = Sprite_Data(self->i_spriteindex);
  return Real(out, s != nullptr ? static_cast<float>(s->m_width) * self->i_imagescalex : 0.0f);
}
bool GV_SpriteHeight(CInstance* self, int, RValue* out) {
  CSprite* s = Sprite_Data(self->i_spriteindex);
  return Real(out, s != nullptr ? static_cast<float>(s->m_height) * self->i_imagescaley : 0.0f);
}
// The origin is scaled the same way as the size, so a negative scale gives a negative offset.
bool GV_SpriteXOffset(CInstance* self, int, RValue* out) {
  CSprite* s = Sprite_Data(self->i_spriteindex);
  return Real(out, s != nullptr ? static_cast<float>(s->m_xOrigin) * self->i_imagescalex : 0.0f);
}
bool GV_SpriteYOffset(CInstance* self, int, RValue* out) {
  CSprite* s = Sprite_Data(self->i_spriteindex);
  return Real(out, s != nullptr ? static_cast<float>(s->m_yOrigin) * self->i_imagescaley : 0.0f);
}
bool GV_ImageXScale(CInstance* self, int, RValue* out) { return Real(out, self->i_imagescalex); }
bool SV_ImageXScale(CInstance* self, int, RValue* v) { return self->SetImageScaleX(VF(v)), true; }
bool GV_ImageYScale(CInstance* self, int, RValue* out) { return Real(out, self->i_imagescaley); }
bool SV_ImageYScale(CInstance* self, int, RValue* v) { return self->SetImageScaleY(VF(v)), true; }
bool GV_ImageAngle(CInstance* self, int, RValue* out) { return Real(out, self->i_imageangle); }
bool SV_ImageAngle(CInstance* self, int, RValue* v) { return self->SetImageAngle(VF(v)), true; }
bool GV_ImageAlpha(CInstance* self, int, RValue* out) { return Real(out, self->i_imagealpha); }
// Alpha and blend both call UpdateUntransformedFlag after the write, so the instance's
// untransformed flag follows the new value.
bool SV_ImageAlpha(CInstance* self, int, RValue* v) {
  self->i_imagealpha = VF(v);
  self->UpdateUntransformedFlag();
  return true;
}
// The packed colour is read as an unsigned 32-bit value and widened to a double.
bool GV_ImageBlend(CInstance* self, int, RValue* out) { return Real(out, static_cast<double>(self->i_imageblend)); }
bool SV_ImageBlend(CInstance* self, int, RValue* v) {
  self->i_imageblend = QZGetUint32(v, 0);
  self->UpdateUntransformedFlag();
  return true;
}
bool GV_ImageSpeed(CInstance* self, int, RValue* out) { return Real(out, self->i_imagespeed); }
bool SV_ImageSpeed(CInstance* self, int, RValue* v) { return self->i_imagespeed = VF(v), true; }
bool GV_MaskIndex(CInstance* self, int, RValue* out) { return Real(out, self->i_maskindex); }
// Rounded before the call: 2.5 selects mask 2 and 2.6 selects mask 3.
bool SV_MaskIndex(CInstance* self, int, RValue* v) { return self->Set_MaskIndex(Rounded(VF(v))), true; }

// ---- Path and timeline ----------------------------------------------------------------------------
// Without the record: path and timeline indices -1, timeline position and speed -1, the rest 0.

const SPathAndTimelineState kNoPathState = {-1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, -1};

// Getters read the record only when it exists and otherwise the defaults above. A read therefore
// never calls PathState(), which every setter except the flag setters writes through.
inline const SPathAndTimelineState& PS(const CInstance* self) {
  return self->i_pPathState != nullptr ? *self->i_pPathState : kNoPathState;
}

bool GV_PathIndex(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_index); }
bool GV_PathPosition(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_position); }
// Path position and previous position go through instance methods. The other path and timeline
// setters write the record's fields directly.
bool SV_PathPosition(CInstance* self, int, RValue* v) { return self->SetPathPosition(VF(v)), true; }
bool GV_PathPositionPrevious(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_positionprevious); }
bool SV_PathPositionPrevious(CInstance* self, int, RValue* v) { return self->SetPathPositionPrevious(VF(v)), true; }
bool GV_PathSpeed(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_speed); }
bool SV_PathSpeed(CInstance* self, int, RValue* v) { return self->PathState()->path_speed = VF(v), true; }
bool GV_PathScale(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_scale); }
bool SV_PathScale(CInstance* self, int, RValue* v) { return self->PathState()->path_scale = VF(v), true; }
bool GV_PathOrientation(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_orientation); }
bool SV_PathOrientation(CInstance* self, int, RValue* v) { return self->PathState()->path_orientation = VF(v), true; }
bool GV_PathEndAction(CInstance* self, int, RValue* out) { return Real(out, PS(self).path_endaction); }
// The end action is rounded to an int before storing: 1.5 becomes 2.
bool SV_PathEndAction(CInstance* self, int, RValue* v) { return self->PathState()->path_endaction = Rounded(VF(v)), true; }
bool GV_TimelineIndex(CInstance* self, int, RValue* out) { return Real(out, PS(self).timeline_index); }
bool SV_TimelineIndex(CInstance* self, int, RValue* v) { return self->PathState()->timeline_index = Rounded(VF(v)), true; }
bool GV_TimelinePosition(CInstance* self, int, RValue* out) { return Real(out, PS(self).timeline_position); }
bool SV_TimelinePosition(CInstance* self, int, RValue* v) { return self->PathState()->timeline_position = VF(v), true; }
bool GV_TimelineSpeed(CInstance* self, int, RValue* out) { return Real(out, PS(self).timeline_speed); }
bool SV_TimelineSpeed(CInstance* self, int, RValue* v) { return self->PathState()->timeline_speed = VF(v), true; }
// The two timeline flags test for a rounded value above 0: a negative value clears them.
bool GV_TimelineRunning(CInstance* self, int, RValue* out) {
  // The running and loop states live in i_flags, not in the path-and-timeline record, so reading
  // them needs no record.
  return Real(out, (self->i_flags & INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0);
}
bool SV_TimelineRunning(CInstance* self, int, RValue* v) {
  // PathState() is called only for its effect, and its result is dropped. The value is then
  // rounded without narrowing: 0.5 clears the flag, 0.6 sets it and -3 clears it.
  self->PathState();
  return SetBit(self, INSTANCE_FLAG_TIMELINE_RUNNING, std::nearbyint(V(v)) > 0.0), true;
}
bool GV_TimelineLoop(CInstance* self, int, RValue* out) {
  return Real(out, (self->i_flags & INSTANCE_FLAG_TIMELINE_LOOP) ? 1 : 0);
}
bool SV_TimelineLoop(CInstance* self, int, RValue* v) {
  // Same order and rule as timeline_running: first PathState(), then the flag from the rounded
  // value being above 0.
  self->PathState();
  return SetBit(self, INSTANCE_FLAG_TIMELINE_LOOP, std::nearbyint(V(v)) > 0.0), true;
}

// ---- Event data, layer, sequence and values that are not the instance's own -----------------------

bool GV_AsyncLoad(CInstance*, int, RValue* out) { return Real(out, g_HTTP_AsyncLoad); }
// These rows ignore the instance and report globals. display_aa is always 0 and webgl_enabled is
// always 1.
bool GV_EventData(CInstance*, int, RValue* out) { return Real(out, g_Generic_EventData); }
bool GV_IAPEventData(CInstance*, int, RValue* out) { return Real(out, g_IAP_EventData); }
bool GV_GetDisplayAA(CInstance*, int, RValue* out) { return Real(out, 0.0); }
// The delta is converted from its stored type to a double.
bool GV_GetDeltaTime(CInstance*, int, RValue* out) { return Real(out, static_cast<double>(g_KQL_DeltaTime)); }
bool GV_GetWebGLEnabled(CInstance*, int, RValue* out) { return Real(out, 1.0); }
bool GV_InSequence(CInstance* self, int, RValue* out) {
  return Real(out, (self->i_flags & INSTANCE_FLAG_IN_SEQUENCE) ? 1 : 0);
}
// This is the only instance getter here that can return a non-real. With no owning sequence it
// gives undefined with a zeroed payload, and otherwise an object value pointing at the sequence.
bool GV_SequenceInstance(CInstance* self, int, RValue* out) {
  out->flags = 0;
  if (self->i_pOwnerSequence == nullptr) {
    out->v64 = 0;
    out->kind = VALUE_UNDEFINED;
  } else {
    out->pObj = self->i_pOwnerSequence;
    out->kind = VALUE_OBJECT;
  }
  return true;
}
// The id of the running room's layer holding the instance; -1 off layers and for the layers made
// automatically for a depth.
bool GV_Layer(CInstance* self, int, RValue* out) {
  // The flag is checked first, so an instance off every layer gives -1 without any lookup in
  // Run_Room.
  if ((self->i_flags & INSTANCE_FLAG_ON_LAYER) == 0) return Real(out, -1.0);
  CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, self->i_layer);
  return Real(out, layer != nullptr && !layer->m_dynamic ? layer->m_id : -1.0);
}
// Moves the instance to the layer of that id; without such a layer it stays off every layer with
// the id kept.
bool SV_Layer(CInstance* self, int, RValue* v) {
  // The instance is always taken off its current layer first. The id is truncated (3.7 becomes 3)
  // and stored even when no layer has it.
  CLayerManager::RemoveInstance(Run_Room, self);
  self->i_layer = static_cast<int>(std::trunc(V(v)));
  if (CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, self->i_layer))
    CLayerManager::AddInstanceToLayer(Run_Room, layer, self);
  return true;
}

// One table entry. A null setter makes the row read-only, because InitLocalVariables passes set !=
// nullptr as the writable flag.
struct Row {
  const char* name;
  PFUNC_BUILTIN_GET get;
  PFUNC_BUILTIN_SET set;
};

// The registration order is the variables' ids.
const Row kRows[] = {
    {"x", GV_X, SV_X},
    {"y", GV_Y, SV_Y},
    {"xprevious", GV_XPrevious, SV_XPrevious},
    {"yprevious", GV_YPrevious, SV_YPrevious},
    {"xstart", GV_XStart, SV_XStart},
    {"ystart", GV_YStart, SV_YStart},
    {"hspeed", GV_Hspeed, SV_HSpeed},
    {"vspeed", GV_Vspeed, SV_VSpeed},
    {"direction", GV_Direction, SV_Direction},
    {"speed", GV_Speed, SV_Speed},
    {"friction", GV_Friction, SV_Friction},
    {"gravity", GV_Gravity, SV_Gravity},
    {"gravity_direction", GV_GravityDir, SV_GravityDir},
    {"in_collision_tree", GV_InCollisionTree, nullptr},
    {"object_index", GV_ObjectIndex, nullptr},
    {"id", GV_Id, nullptr},
    {"alarm", GV_Alarm, SV_Alarm},
    {"solid", GV_Solid, SV_Solid},
    {"visible", GV_Visible, SV_Visible},
    {"persistent", GV_Persistent, SV_Persistent},
    {"depth", GV_Depth, SV_Depth},
    {"bbox_left", GV_Bbl, nullptr},
    {"bbox_right", GV_Bbr, nullptr},
    {"bbox_top", GV_Bbt, nullptr},
    {"bbox_bottom", GV_Bbb, nullptr},
    {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
    {"image_index", GV_ImageIndex, SV_ImageIndex},
    {"image_single", GV_ImageSingle, SV_ImageSingle},
    {"image_number", GV_ImageNumber, nullptr},
    {"sprite_width", GV_SpriteWidth, nullptr},
    {"sprite_height", GV_SpriteHeight, nullptr},
    {"sprite_xoffset", GV_SpriteXOffset, nullptr},
    {"sprite_yoffset", GV_SpriteYOffset, nullptr},
    {"image_xscale", GV_ImageXScale, SV_ImageXScale},
    {"image_yscale", GV_ImageYScale, SV_ImageYScale},
    {"image_angle", GV_ImageAngle, SV_ImageAngle},
    {"image_alpha", GV_ImageAlpha, SV_ImageAlpha},
    {"image_blend", GV_ImageBlend, SV_ImageBlend},
    {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
    {"mask_index", GV_MaskIndex, SV_MaskIndex},
    {"path_index", GV_PathIndex, nullptr},
    {"path_position", GV_PathPosition, SV_PathPosition},
    {"path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious},
    {"path_speed", GV_PathSpeed, SV_PathSpeed},
    {"path_scale", GV_PathScale, SV_PathScale},
    {"path_orientation", GV_PathOrientation, SV_PathOrientation},
    {"path_endaction", GV_PathEndAction, SV_PathEndAction},
    {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
    {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
    {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
    {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
    {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
    {"async_load", GV_AsyncLoad, nullptr},
    {"event_data", GV_EventData, nullptr},
    {"iap_data", GV_IAPEventData, nullptr},
};

// After the physics rows (VariablePhysics.h).
const Row kRowsAfterPhysics[] = {
    {"display_aa", GV_GetDisplayAA, nullptr},
    {"delta_time", GV_GetDeltaTime, nullptr},
    {"webgl_enabled", GV_GetWebGLEnabled, nullptr},
    {"layer", GV_Layer, SV_Layer},
    {"in_sequence", GV_InSequence, nullptr},
    {"sequence_instance", GV_SequenceInstance, nullptr},
};
// 55 rows here, the 28 in kPhysicsVariableRows and 6 after them make 89. Adding or removing a row
// in any of the three tables breaks this check until the counts agree again.
static_assert(sizeof kRows / sizeof kRows[0] + 28 + sizeof kRowsAfterPhysics / sizeof kRowsAfterPhysics[0] == 89,
              "89 instance built-in variables");

}  // namespace

// Ids come from the order of registration, so the physics rows must stay between kRows and
// kRowsAfterPhysics. Moving either table renumbers every later variable.
void InitLocalVariables() {
  for (const Row& row : kRows) Variable_BuiltIn_Add(row.name, row.get, row.set, row.set != nullptr);
  for (const PhysicsVariableRow& row : kPhysicsVariableRows)
    Variable_BuiltIn_Add(row.name, row.get, row.set, row.set != nullptr);
  for (const Row& row : kRowsAfterPhysics) Variable_BuiltIn_Add(row.name, row.get, row.set, row.set != nullptr);
}
