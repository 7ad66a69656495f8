// The instance record of saved games: CInstance::Serialise and CInstance::DeSerialise.
//
// Record: id, flags, object, sprite, the image state, mask, depth, position, start and previous
// position, motion, the box (left, right, top, bottom), the persistent flag, the twelve alarms,
// the path-and-timeline flag and (only when set) its thirteen values, the layer, then the variable
// count and each variable's id and value (RValue::Serialise).
#include <algorithm>

#include "core/Array.h"
#include "core/GarbageCollector.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/SaveStream.h"
#include "run/Instance.h"
#include "run/InstanceCollision.h"

namespace {

// Flag bits that say where the instance is held (a layer, the collision index, the room's lists,
// the change arrays, a pending change of object among them): they describe this process's
// bookkeeping, not the saved state, so a read keeps the instance's own.
constexpr uint32_t kBookkeepingFlags =
    INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE | INSTANCE_FLAG_IN_DEACTIVE_LIST | INSTANCE_FLAGS_IN_ARRAYS;

// The smallest variable entry: its id and a value's kind word.
constexpr int kSmallestVariable = 8;

}  // namespace

void CInstance::Serialise(IBuffer* buffer) {
  if ((i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(true);
  SaveWriter w(buffer);
  w.S32(i_id);
  w.U32(i_flags);
  w.S32(i_objindex);
  w.S32(i_spriteindex);
  for (float f : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha}) w.F32(f);
  w.U32(i_imageblend);
  w.S32(i_maskindex);
  for (float f : {i_depth, i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                  i_gravitydir, i_gravity, i_hspeed, i_vspeed, i_bbox.left, i_bbox.right, i_bbox.top, i_bbox.bottom})
    w.F32(f);
  w.S32((i_flags & INSTANCE_FLAG_PERSISTENT) != 0 ? 1 : 0);
  for (int32_t alarm : i_timer) w.S32(alarm);
  w.S32(i_pPathState != nullptr ? 1 : 0);
  if (const SPathAndTimelineState* p = i_pPathState) {
    w.S32(p->path_index);
    for (float f : {p->path_position, p->path_positionprevious, p->path_speed, p->path_scale, p->path_orientation})
      w.F32(f);
    w.S32(p->path_endaction);
    w.F32(p->path_xstart);
    w.F32(p->path_ystart);
    w.S32(p->timeline_index);
    for (float f : {p->timeline_positionprevious, p->timeline_position, p->timeline_speed}) w.F32(f);
  }
  w.S32(i_layer);
  w.S32(VarCount());
  ForEachVar([buffer, &w](int id, RValue* cell) {
    w.S32(id);
    cell->Serialise(buffer);
  });
}

bool CInstance::DeSerialise(IBuffer* buffer, bool addToObject) {
  // The read replaces the box, its flags and the sprite, however far it gets.
  struct ShapeRead {
    const CInstance* instance;
    ~ShapeRead() { Collision_ShapeChanged(instance); }
  } shapeRead{this};
  SaveReader r(buffer);
  i_id = r.S32();
  const uint32_t flags = (r.U32() & ~kBookkeepingFlags) | (i_flags & kBookkeepingFlags);
  const int object = r.S32();
  if (!r.Ok()) return false;
  i_flags = flags;
  SetObjectIndex(object, addToObject && (flags & INSTANCE_FLAG_DEACTIVATED) == 0);
  // The object's defaults stood in while it was set; the saved flags (visibility, solidity and
  // the rest the game changed) are the instance's own.
  i_flags = flags | (i_flags & kBookkeepingFlags);
  i_lastFrameCount = -1.0f;
  i_spriteindex = r.S32();
  for (float* f : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha})
    *f = r.F32();
  i_imageblend = r.U32();
  i_maskindex = r.S32();
  for (float* f : {&i_depth, &i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed,
                   &i_friction, &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed, &i_bbox.left, &i_bbox.right,
                   &i_bbox.top, &i_bbox.bottom})
    *f = r.F32();
  if (r.Bool()) {
    i_flags |= INSTANCE_FLAG_PERSISTENT;
  } else {
    i_flags &= ~INSTANCE_FLAG_PERSISTENT;
  }
  for (int32_t& alarm : i_timer) alarm = r.S32();
  if (r.Bool()) {
    SPathAndTimelineState* p = PathState();
    p->path_index = r.S32();
    for (float* f : {&p->path_position, &p->path_positionprevious, &p->path_speed, &p->path_scale, &p->path_orientation})
      *f = r.F32();
    p->path_position = std::clamp(p->path_position, 0.0f, 1.0f);
    p->path_positionprevious = std::clamp(p->path_positionprevious, 0.0f, 1.0f);
    p->path_endaction = r.S32();
    p->path_xstart = r.F32();
    p->path_ystart = r.F32();
    p->timeline_index = r.S32();
    for (float* f : {&p->timeline_positionprevious, &p->timeline_position, &p->timeline_speed}) *f = r.F32();
  }
  i_layer = r.S32();
  int32_t count = 0;
  if (!r.Count(&count, kSmallestVariable)) return false;
  GCContextScope scope(this);
  for (int32_t i = 0; i < count; ++i) {
    const int id = r.S32();
    if (!r.Ok()) return false;
    RValue* cell = InternalGetQZVar(id);
    FREE_RValue(cell);
    const bool whole = cell->DeSerialise(buffer);
    if (RValue_Kind(cell) == VALUE_ARRAY) DeterminePotentialRoot(this, cell->pRefArray);
    if (!whole) return false;
  }
  return r.Ok();
}
