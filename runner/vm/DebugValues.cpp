// The debugger link's value encoding, the variable lists and an instance's built-in variables; see
// DebugState.h.
#include <cmath>
#include <cstring>

#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/RuntimeMode.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableNames.h"
#include "data/Buffer.h"
#include "run/Instance.h"
#include "sprite/Sprite.h"
#include "vm/DebugState.h"
#include "vm/DebugWire.h"

namespace {

// A built-in variable's value on an instance, read through its getter (unset when the row is
// missing or has nothing to give). The rows are found by name once.
struct BuiltinRow {
  // Name of the built-in variable, looked up with Variable_BuiltIn_Find.
  const char* name;
  // -2 means not yet looked up. After the first read it holds the lookup result, and a negative
  // value marks a missing row.
  int index = -2;
};

bool ReadBuiltin(CInstance* instance, BuiltinRow& row, RValue* out) {
  if (row.index == -2) row.index = Variable_BuiltIn_Find(row.name);
  // Reset before any return, so a caller may free `out` even when this returns false.
  out->kind = VALUE_UNSET;
  out->flags = 0;
  out->v64 = 0;
  if (row.index < 0) return false;
  Variable_GetBuiltIn_Direct(instance, row.index, ARRAY_INDEX_NO_INDEX, out);
  return RValue_Kind(out) != VALUE_UNSET;
}

double BuiltinReal(CInstance* instance, BuiltinRow& row) {
  RValue v;
  if (!ReadBuiltin(instance, row, &v)) return 0.0;
  // Converted to a real, then the temporary is freed. A missing row gives 0.0.
  const double d = REAL_RValue(&v);
  FREE_RValue(&v);
  return d;
}

uint32_t BuiltinU32(CInstance* instance, BuiltinRow& row) {
  const double d = BuiltinReal(instance, row);
  // Goes through int64 so negatives wrap: -1 becomes 0xFFFFFFFF and 3.7 becomes 3. NaN and
  // infinities become 0.
  return std::isfinite(d) ? static_cast<uint32_t>(static_cast<int64_t>(d)) : 0u;
}

float BuiltinF32(CInstance* instance, BuiltinRow& row) { return static_cast<float>(BuiltinReal(instance, row)); }

void WriteBool(Buffer_Standard* out, bool b) { dbgwire::U32(out, b ? 1u : 0u); }

}  // namespace

namespace VM {

// A linear scan of the slot table that compares pointers only. p is never read here, so a dangling
// address is simply reported as not live.
bool IsLiveObject(const void* p) {
  if (p == nullptr) return false;
  QZObjectBase* const* items = g_slotObjects.m_pItems;
  for (int32_t i = 0; i < g_slotObjects.m_capacity; ++i)
    if (items[i] == p) return true;
  return false;
}

void WriteRValueToBuffer(const RValue* value, Buffer_Standard* out) {
  // The full kind word goes out, but the payload is chosen by RValue_Kind. Kinds not listed, such
  // as unset or undefined, send the kind alone.
  dbgwire::U32(out, value->kind);
  switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool is sent as its real value, exactly like a real.
      dbgwire::F64(out, value->val);
      return;
    case VALUE_STRING:
      dbgwire::String(out, value->pRefString != nullptr ? value->pRefString->get() : nullptr);
      return;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
      // These three kinds send the raw 64-bit word unchanged.
      dbgwire::U64(out, static_cast<uint64_t>(value->v64));
      return;
    case VALUE_OBJECT:
      dbgwire::Address(out, value->pObj);
      // The object's address, then its kind (0 for a null object).
      dbgwire::S32(out, value->pObj != nullptr ? value->pObj->m_kind : 0);
      return;
    case VALUE_INT32:
      dbgwire::S32(out, value->v32);
      return;
    default:
      return;
  }
}

void WriteInstanceID(Buffer_Standard* out, QZObjectBase* object) {
  if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) {
    dbgwire::U32(out, static_cast<uint32_t>(static_cast<CInstance*>(object)->i_id));
    return;
  }
  // The sentinel tells the reader that a full value follows instead of an id.
  dbgwire::U32(out, 0xFFFFFFFFu);
  RValue v;
  v.flags = 0;
  v.v64 = 0;
  if (object != nullptr) {
    v.kind = VALUE_OBJECT;
    v.pObj = object;
  } else {
    v.kind = VALUE_UNSET;
  }
  WriteRValueToBuffer(&v, out);
}

void GetLocalVariables(Buffer_Standard* out, QZObjectBase* locals, bool enabled, int) {
  const int at = dbgwire::Placeholder(out);
  if (locals == nullptr || !enabled) return;
  uint32_t count = 0;
  // Every local is listed, unset ones included. Instance variables below skip those.
  locals->ForEachVar([&](int id, RValue* cell) {
    dbgwire::S32(out, id);
    WriteRValueToBuffer(cell, out);
    ++count;
  });
  dbgwire::PatchU32(out, at, count);
}

void GetInstanceVariables(Buffer_Standard* out, QZObjectBase* object, bool enabled, int idOffset, int) {
  const int at = dbgwire::Placeholder(out);
  if (object == nullptr || !enabled) return;
  uint32_t count = 0;
  object->ForEachVar([&](int id, RValue* cell) {
    if (RValue_Kind(cell) == VALUE_UNSET) return;
    // idOffset shifts every id written, for callers whose ids start elsewhere.
    dbgwire::S32(out, id + idOffset);
    WriteRValueToBuffer(cell, out);
    ++count;
  });
  dbgwire::PatchU32(out, at, count);
}

void GetObjectBaseVariables(Buffer_Standard* out, QZObjectBase* object, bool enabled) {
  const int at = dbgwire::Placeholder(out);
  if (object == nullptr || !enabled) return;
  uint32_t count = 0;
  // The object, then its prototypes; a prototype chain is short, but a cycle must not hang.
  int levels = 0;
  // Walks up at most 256 levels. The prototype of all instances, levels with no variables and
  // "[[Method]]" levels are skipped. A name set on both the object and a prototype is listed at
  // each level.
  for (QZObjectBase* level = object; level != nullptr && levels < 256; level = level->m_pPrototype, ++levels) {
    if (level == g_pInstancePrototype || level->VarCount() == 0) continue;
    const char* className = level->ClassName();
    if (className != nullptr && std::strcmp(className, "[[Method]]") == 0) continue;
    level->ForEachVar([&](int id, RValue* cell) {
      if (RValue_Kind(cell) == VALUE_UNSET) return;
      // Entries carry the variable's name, not its id.
      dbgwire::String(out, Code_Variable_Find_Name(nullptr, -1, id));
      if (RValue_Kind(cell) == VALUE_UNDEFINED) {
        WriteRValueToBuffer(cell, out);
      } else {
        // Read as a script would, so an accessor shows what its getter returns.
        RValue copy;
        copy.kind = VALUE_UNSET;
        copy.flags = 0;
        copy.v64 = 0;
        // The original object is passed, not the prototype level, so an accessor found on a
        // prototype runs against the object being shown.
        GET_RValue(&copy, cell, object, ARRAY_INDEX_NO_INDEX, false, false);
        WriteRValueToBuffer(&copy, out);
        FREE_RValue(&copy);
      }
      ++count;
    });
  }
  dbgwire::PatchU32(out, at, count);
}

void GetGlobalVariables(Buffer_Standard* out, bool enabled) {
  const int at = dbgwire::Placeholder(out);
  if (g_pGlobal == nullptr || !enabled) return;
  uint32_t count = 0;
  g_pGlobal->ForEachVar([&](int id, RValue* cell) {
    // Ids below the instance base are skipped. The rest go out relative to it, so
    // VARIABLE_ID_INSTANCE_BASE + 5 is sent as 5.
    if (id < VARIABLE_ID_INSTANCE_BASE || RValue_Kind(cell) == VALUE_UNSET) return;
    // Object cells that are null, script references or containers are left out.
    if (RValue_Kind(cell) == VALUE_OBJECT &&
        (cell->pObj == nullptr || cell->pObj->m_kind == OBJECT_KIND_SCRIPTREF ||
         cell->pObj->m_kind == OBJECT_KIND_CONTAINER))
      return;
    dbgwire::S32(out, id - VARIABLE_ID_INSTANCE_BASE);
    WriteRValueToBuffer(cell, out);
    ++count;
  });
  dbgwire::PatchU32(out, at, count);
}

void WriteInstanceBuiltInVariables(Buffer_Standard* out, CInstance* instance) {
  if (instance == nullptr) QZInternalCheckFailed("this!=NULL", __FILE__, __LINE__);
  using dbgwire::F32;
  using dbgwire::S32;
  using dbgwire::U32;
  CInstance* in = instance;
  U32(out, static_cast<uint32_t>(in->i_id));
  U32(out, static_cast<uint32_t>(in->i_objindex));
  // Eleven floats in this fixed order.
  for (float f : {in->i_x, in->i_y, in->i_direction, in->i_friction, in->i_gravity, in->i_gravitydir, in->i_hspeed,
                  in->i_vspeed, in->i_speed, in->i_xprevious, in->i_yprevious})
    F32(out, f);
  U32(out, static_cast<uint32_t>(in->i_spriteindex));
  F32(out, in->i_imagealpha);
  F32(out, in->i_imageangle);
  U32(out, in->i_imageblend);
  F32(out, in->GetImageIndex());
  U32(out, static_cast<uint32_t>(in->GetImageNumber()));
  F32(out, in->i_imagespeed);
  F32(out, in->i_imagescalex);
  F32(out, in->i_imagescaley);
  // One timer value per alarm slot.
  for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) U32(out, static_cast<uint32_t>(in->GetTimer(i)));

  const SPathAndTimelineState* path = in->i_pPathState;
  // Without path state the path fields take the defaults below: index 0xFFFFFFFF, end action 0 and
  // zero floats.
  U32(out, path != nullptr ? static_cast<uint32_t>(path->path_index) : 0xFFFFFFFFu);
  F32(out, path != nullptr ? path->path_position : 0.0f);
  F32(out, path != nullptr ? path->path_positionprevious : 0.0f);
  U32(out, path != nullptr ? static_cast<uint32_t>(path->path_endaction) : 0u);
  F32(out, path != nullptr ? path->path_scale : 0.0f);
  F32(out, path != nullptr ? path->path_speed : 0.0f);
  F32(out, path != nullptr ? path->path_orientation : 0.0f);

  F32(out, in->i_xstart);
  F32(out, in->i_ystart);
  WriteBool(out, (in->i_flags & INSTANCE_FLAG_PERSISTENT) != 0);
  F32(out, in->i_depth);
  WriteBool(out, (in->i_flags & INSTANCE_FLAG_VISIBLE) != 0);
  S32(out, in->i_maskindex);
  WriteBool(out, (in->i_flags & INSTANCE_FLAG_SOLID) != 0);
  // Recomputes a dirty box before reading it, which changes the instance's own cached box.
  if ((in->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) in->Compute_BoundingBox(true);
  F32(out, static_cast<float>(in->i_bbox.top));
  F32(out, static_cast<float>(in->i_bbox.bottom));
  F32(out, static_cast<float>(in->i_bbox.left));
  F32(out, static_cast<float>(in->i_bbox.right));
  if (const CSprite* sprite = Sprite_Data(in->i_spriteindex)) {
    // Sprite sizes and origins are scaled by the image scale: a 32-pixel-wide sprite at scale 2
    // gives 64. Without a sprite all four are 0.
    F32(out, static_cast<float>(sprite->m_width) * in->i_imagescalex);
    F32(out, static_cast<float>(sprite->m_height) * in->i_imagescaley);
    F32(out, static_cast<float>(sprite->m_xOrigin) * in->i_imagescalex);
    F32(out, static_cast<float>(sprite->m_yOrigin) * in->i_imagescaley);
  } else {
    for (int i = 0; i < 4; ++i) F32(out, 0.0f);
  }

  // The physics fields through the built-in getters, as scripts read them; without a body every
  // field is four zero bytes.
  static BuiltinRow active{"phy_active"}, fixedRotation{"phy_fixed_rotation"}, angular{"phy_angular_velocity"},
      velocityX{"phy_linear_velocity_x"}, velocityY{"phy_linear_velocity_y"}, speedX{"phy_speed_x"},
      speedY{"phy_speed_y"}, positionX{"phy_position_x"}, positionY{"phy_position_y"}, rotation{"phy_rotation"},
      bullet{"phy_bullet"}, comX{"phy_com_x"}, comY{"phy_com_y"}, dynamic{"phy_dynamic"},
      kinematic{"phy_kinematic"}, inertia{"phy_inertia"}, mass{"phy_mass"}, sleeping{"phy_sleeping"};
  if (in->i_pPhysicsObject != nullptr) {
    U32(out, BuiltinU32(in, active));
    U32(out, BuiltinU32(in, fixedRotation));
    for (BuiltinRow* row : {&angular, &velocityX, &velocityY, &speedX, &speedY, &positionX, &positionY, &rotation})
      F32(out, BuiltinF32(in, *row));
    U32(out, BuiltinU32(in, bullet));
    F32(out, BuiltinF32(in, comX));
    F32(out, BuiltinF32(in, comY));
    U32(out, BuiltinU32(in, dynamic));
    U32(out, BuiltinU32(in, kinematic));
    F32(out, BuiltinF32(in, inertia));
    F32(out, BuiltinF32(in, mass));
    U32(out, BuiltinU32(in, sleeping));
  } else {
    // 18 words, one per field of the body branch: 2 u32 reads, 8 floats, then 8 more fields.
    for (int i = 57; i <= 74; ++i) U32(out, 0);
  }

  U32(out, path != nullptr ? static_cast<uint32_t>(path->timeline_index) : 0xFFFFFFFFu);
  WriteBool(out, (in->i_flags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0);
  // Without path state, timeline speed and position are sent as -1.
  F32(out, path != nullptr ? path->timeline_speed : -1.0f);
  F32(out, path != nullptr ? path->timeline_position : -1.0f);
  WriteBool(out, (in->i_flags & INSTANCE_FLAG_TIMELINE_LOOP) != 0);
  static BuiltinRow layer{"layer"}, sequenceInstance{"sequence_instance"};
  // This field exists only when g_isVesk is set, so the record's length depends on that mode.
  if (g_isVesk) F32(out, BuiltinF32(in, layer));
  RValue seq;
  // Read as a full value through its getter. If the row is missing, it is sent as unset.
  ReadBuiltin(in, sequenceInstance, &seq);
  WriteRValueToBuffer(&seq, out);
  FREE_RValue(&seq);
  // The instance's own variables close the record, unset ones skipped.
  GetInstanceVariables(out, in, true, 0, 0);
}

}  // namespace VM
