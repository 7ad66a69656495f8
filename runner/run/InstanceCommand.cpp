// The instance commands; see InstanceCommand.h.
#include "run/InstanceCommand.h"

#include <cstdlib>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/CollisionQuery.h"
#include "run/Event.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "sequence/SequenceManager.h"

SInstanceCache g_ActiveList;
SInstanceCache g_DeactiveList;
float g_RegionLeft = 0, g_RegionTop = 0, g_RegionRight = 0, g_RegionBottom = 0;
bool g_RegionInside = false;

namespace {

// Flags of an instance created on behalf of a sequence.
constexpr uint32_t kSequenceFlags = INSTANCE_FLAG_FROM_SEQUENCE | INSTANCE_FLAG_IN_SEQUENCE;

// The new instance's sequence owner, then Pre-create and Create; the instance is returned. The
// active cache no longer lists every active instance.
CInstance* FinishCreate(CInstance* inst, QZObjectBase* owner) {
  g_ActiveListDirty = true;
  if (owner != nullptr) {
    inst->i_flags |= kSequenceFlags;
    inst->i_pOwnerSequence = owner;
    DeterminePotentialRoot(inst, owner);
  }
  Perform_Event(inst, inst, ev_precreate, 0);
  Perform_Event(inst, inst, ev_create, 0);
  inst->i_flags |= INSTANCE_FLAG_CREATED;
  return inst;
}

bool CheckCreateObject(int object) {
  if (Object_Exists(object)) return true;
  QZError("Creating instance for non-existing object: %d", object);
  return false;
}

bool CheckChangeObject(int object) {
  if (Object_Exists(object)) return true;
  QZError("Asking to change into non-existing object: %d", object);
  return false;
}

void MarkForRemoval(CInstance* inst) {
  inst->i_flags |= INSTANCE_FLAG_MARKED;
  ++CInstance::ms_markedCount;
}

// The change of object once the object is known to exist.
void ChangeChecked(CInstance* inst, int object, bool runEvents) {
  // Changing into the object the instance already has runs no events and changes nothing.
  if (inst->i_objindex == object) return;
  if (!Collision_SelfIsInstance(inst)) {
    QZError("not an instance");
    return;
  }
  // Without events only the object index changes; no Destroy, Clean Up, Pre-create or Create runs.
  if (!runEvents) {
    inst->ChangeObjectIndex(object);
    return;
  }
  // An instance whose destroy has already begun skips Destroy and Clean Up, so they never run
  // twice, but it still gets the new object's Pre-create and Create.
  if ((inst->i_flags & INSTANCE_FLAG_DESTROY_BEGUN) == 0) {
    Perform_Event(inst, inst, ev_destroy, 0);
    Perform_Event(inst, inst, ev_cleanup, 0);
  }
  inst->ChangeObjectIndex(object);
  Perform_Event(inst, inst, ev_precreate, 0);
  Perform_Event(inst, inst, ev_create, 0);
}

// Outside the region: the box lies beyond one of its edges (touching counts as inside).
bool BoxOutsideRegion(CInstance* inst) {
  // An out-of-date box is recomputed first (with the collision index updated) so the region test
  // reads the current box.
  if ((inst->i_flags & INSTANCE_FLAG_BBOX_DIRTY) != 0) inst->Compute_BoundingBox(true);
  const tagQZRECT& b = inst->i_bbox;
  // Comparisons are strict, so a box touching an edge counts as inside: a box with left 100
  // against a region with right 100 is not outside.
  return b.top > g_RegionBottom || g_RegionTop > b.bottom || b.left > g_RegionRight || g_RegionLeft > b.right;
}

}  // namespace

// ---- Creating ---------------------------------------------------------------------------------

CInstance* Command_Create(int object, float x, float y) {
  // The room is checked before the object, so with no room even an unknown object is not reported.
  if (Run_Room == nullptr || !CheckCreateObject(object)) return nullptr;
  return FinishCreate(Run_Room->AddInstance(x, y, object), nullptr);
}

CInstance* Command_Create_Depth(int object, float x, float y, int depth, QZObjectBase* owner) {
  if (Run_Room == nullptr || !CheckCreateObject(object)) return nullptr;
  return FinishCreate(Run_Room->AddInstance(x, y, object, depth), owner);
}

CInstance* Command_Create_Layer(int object, float x, float y, int layerId, QZObjectBase* owner) {
  // Unlike Command_Create, the object is checked before the room, so an unknown object is reported
  // even with no room.
  if (!CheckCreateObject(object)) return nullptr;
  CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, layerId);
  if (layer == nullptr || Run_Room == nullptr) {
    dbg_csol->Output("Specified layer does not exist\n");
    return nullptr;
  }
  return FinishCreate(Run_Room->AddInstance(x, y, layer, object), owner);
}

CInstance* Command_Create_Layer(int object, float x, float y, const char* layerName, QZObjectBase* owner) {
  if (!CheckCreateObject(object)) return nullptr;
  CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, layerName);
  if (layer == nullptr || Run_Room == nullptr) {
    // A null name is printed as an empty string.
    QZError("instance_create_layer :: specified layer \"%s\" does not exist", layerName != nullptr ? layerName : "");
    return nullptr;
  }
  return FinishCreate(Run_Room->AddInstance(x, y, layer, object), owner);
}

CInstance* Command_InstanceCopy(CInstance* self, bool runEvents) {
  if (Run_Room == nullptr || !Collision_SelfIsInstance(self)) return nullptr;
  // The id comes from pre-incrementing room_maxid, so it is one past the previous greatest id.
  const int id = ++room_maxid;
  CInstance* copy = CInstance::Alloc(self->i_x, self->i_y, id, self->i_objindex, true);
  copy->Assign(self, true);
  // Assign copied the whole state of self, the id included, so the new id is written again
  // afterwards.
  copy->i_id = id;
  // These flags were copied from self by Assign; they are cleared before the copy is added to the
  // room.
  copy->i_flags &= ~(INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_TREE);
  Run_Room->AddInstance(copy);
  g_ActiveListDirty = true;
  // Without runEvents the copy never gets INSTANCE_FLAG_CREATED.
  if (runEvents) {
    Perform_Event(copy, copy, ev_precreate, 0);
    Perform_Event(copy, copy, ev_create, 0);
    copy->i_flags |= INSTANCE_FLAG_CREATED;
  }
  return copy;
}

// ---- Destroying -------------------------------------------------------------------------------

void Command_Destroy(CInstance* inst) {
  if (!Collision_SelfIsInstance(inst)) {
    QZError("not an instance");
    return;
  }
  // The flag is set before the events run, so a nested call for the same instance (from its own
  // Destroy event, say) returns at once.
  if ((inst->i_flags & INSTANCE_FLAG_DESTROY_BEGUN) != 0) return;
  inst->i_flags |= INSTANCE_FLAG_DESTROY_BEGUN;
  Perform_Event(inst, inst, ev_destroy, 0);
  Perform_Event(inst, inst, ev_cleanup, 0);
  MarkForRemoval(inst);
  // Only the cache the instance is currently counted in is marked for rebuilding.
  if (inst->IsDeactivated()) g_DeactiveListDirty = true;
  else g_ActiveListDirty = true;
}

void DoInstanceDestroy(CInstance* self, CInstance* other, int target, bool runDestroy) {
  for (WithObjIterator it(target, self, other); *it != nullptr; it.Next()) {
    CInstance* inst = *it;
    // Entries that are not instances, or are not active, are skipped.
    if (!Collision_SelfIsInstance(inst) || !inst->IsActive()) continue;
    if (runDestroy) {
      Command_Destroy(inst);
    } else {
      // Without Destroy, Clean Up runs and the instance is marked, but INSTANCE_FLAG_DESTROY_BEGUN
      // is not set.
      Perform_Event(inst, inst, ev_cleanup, 0);
      MarkForRemoval(inst);
      // The caches must not keep an instance the room is about to free.
      g_ActiveListDirty = true;
    }
  }
}

void Command_DestroyAt(float x, float y) {
  if (Run_Room == nullptr) return;
  // The next link is read before the instance's events run, and the walk continues from it.
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (inst->Collision_Point(x, y, true)) Command_Destroy(inst);
    inst = next;
  }
}

// ---- Changing ---------------------------------------------------------------------------------

void Command_Change(CInstance* inst, int object, bool runEvents) {
  // The object is checked before the instance, so a bad object is reported even when the instance
  // is null.
  if (!CheckChangeObject(object)) return;
  if (inst == nullptr) {
    QZError("not an instance");
    return;
  }
  ChangeChecked(inst, object, runEvents);
}

void Command_ChangeAt(float x, float y, int object, bool runEvents) {
  if (!CheckChangeObject(object) || Run_Room == nullptr) return;
  for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
    CInstance* next = inst->i_pNext;
    if (inst->Collision_Point(x, y, true)) ChangeChecked(inst, object, runEvents);
    inst = next;
  }
}

// ---- Active and inactive caches ---------------------------------------------------------------

void SInstanceCache::Append(CInstance* instance) {
  // Capacity grows 0, 32, 64, 128 and so on; a failed realloc stops at the internal check.
  if (m_count == m_capacity) {
    int32_t grown = m_capacity == 0 ? 32 : m_capacity * 2;
    CInstance** bigger = static_cast<CInstance**>(std::realloc(m_pItems, sizeof(CInstance*) * grown));
    QZ_INTERNAL_CHECK(bigger != nullptr);
    m_pItems = bigger;
    m_capacity = grown;
  }
  m_pItems[m_count++] = instance;
}

SInstanceCache* GetActiveList(InstanceVisitor visitor) {
  // A clean cache is returned as it is; a visitor always forces a rebuild, so it sees every
  // qualifying instance.
  if (!g_ActiveListDirty && visitor == nullptr) return &g_ActiveList;
  // The count is reset, but the buffer and its capacity are kept for reuse.
  g_ActiveList.m_count = 0;
  g_ActiveListDirty = false;
  if (Run_Room == nullptr) return &g_ActiveList;
  auto walk = [visitor](CInstance* first) {
    for (CInstance* inst = first; inst != nullptr;) {
      // The next link is read before the visitor runs.
      CInstance* next = inst->i_pNext;
      if (inst->IsActive()) {
        g_ActiveList.Append(inst);
        if (visitor != nullptr) visitor(inst);
      }
      inst = next;
    }
  };
  walk(Run_Room->m_Active.m_pFirst);
  // While activations are pending, the inactive list is walked too, because an instance may
  // already be active before the room moves it between lists.
  if (g_InstanceActivateDeactive.m_count > 0) walk(Run_Room->m_Deactive.m_pFirst);
  return &g_ActiveList;
}

SInstanceCache* GetDeactiveList(InstanceVisitor visitor) {
  if (!g_DeactiveListDirty && visitor == nullptr) return &g_DeactiveList;
  g_DeactiveList.m_count = 0;
  g_DeactiveListDirty = false;
  if (Run_Room == nullptr) return &g_DeactiveList;
  auto walk = [visitor](CInstance* first) {
    for (CInstance* inst = first; inst != nullptr;) {
      CInstance* next = inst->i_pNext;
      // Marked instances are left out of the inactive cache.
      if (inst->IsDeactivated() && !inst->IsMarked()) {
        if (visitor != nullptr) visitor(inst);
        g_DeactiveList.Append(inst);
      }
      inst = next;
    }
  };
  // While activations are pending, the active list may hold instances already deactivated.
  if (g_InstanceActivateDeactive.m_count > 0) walk(Run_Room->m_Active.m_pFirst);
  walk(Run_Room->m_Deactive.m_pFirst);
  return &g_DeactiveList;
}

// ---- Regions ----------------------------------------------------------------------------------

void Region_Set(float left, float top, float width, float height, bool inside) {
  // The region is stored as edges: left 10 with width 20 gives right 30.
  g_RegionInside = inside;
  g_RegionLeft = left;
  g_RegionTop = top;
  g_RegionRight = left + width;
  g_RegionBottom = top + height;
}

void InstanceRegionDeactivate(CInstance* inst) {
  // Marked instances and ones already deactivated are left alone.
  if (inst->IsMarked() || inst->IsDeactivated()) return;
  // The instance stays when its outside result equals g_RegionInside: with inside true, only boxes
  // meeting the region are deactivated; with inside false, only boxes wholly outside it.
  if (BoxOutsideRegion(inst) == g_RegionInside) return;
  inst->Deactivate();
}

void InstanceRegionActivate(CInstance* inst) {
  bool outside;
  // With neither sprite nor mask, the position is tested as a point, again with strict
  // comparisons, so a point on an edge is inside.
  if (Sprite_Exists(inst->i_spriteindex) || Sprite_Exists(inst->i_maskindex)) {
    outside = BoxOutsideRegion(inst);
  } else {
    outside = inst->i_y > g_RegionBottom || inst->i_x > g_RegionRight || inst->i_x < g_RegionLeft ||
              inst->i_y < g_RegionTop;
  }
  // The inside/outside choice is the same as in InstanceRegionDeactivate, so one region call can
  // deactivate and reactivate the same set.
  if (outside == g_RegionInside) return;
  // Only deactivated instances that are not marked are activated.
  if (inst->IsDeactivated() && !inst->IsMarked()) inst->Activate();
}

// ---- The object instances sequences spawn -----------------------------------------------------

namespace {

CInstance* LiveInstance(int id) {
  // A negative id returns null without a lookup, and a marked instance is treated as dead.
  if (id < 0) return nullptr;
  CInstance* inst = CInstance::ms_ID2Instance.Find(id);
  return inst != nullptr && !inst->IsMarked() ? inst : nullptr;
}

}  // namespace

int SeqInstance_Create(int object, int layerId, QZObjectBase* owner) {
  // A layerId of -1 selects depth 0; any other value must name a layer, else null and -1 result.
  CInstance* inst = layerId == -1 ? Command_Create_Depth(object, 0, 0, 0, owner)
                                  : Command_Create_Layer(object, 0, 0, layerId, owner);
  return inst != nullptr ? inst->i_id : -1;
}

QZObjectBase* SeqInstance_Find(int id) { return LiveInstance(id); }

void SeqInstance_Destroy(int id) {
  if (CInstance* inst = LiveInstance(id)) Command_Destroy(inst);
}

void SeqInstance_SetInSequence(int id, QZObjectBase* owner) {
  CInstance* inst = LiveInstance(id);
  if (inst == nullptr) return;
  // Setting an owner adds only INSTANCE_FLAG_IN_SEQUENCE; INSTANCE_FLAG_FROM_SEQUENCE is set only
  // at creation.
  if (owner != nullptr) {
    inst->i_flags |= INSTANCE_FLAG_IN_SEQUENCE;
    inst->i_pOwnerSequence = owner;
    DeterminePotentialRoot(inst, owner);
  } else {
    // Clearing leaves INSTANCE_FLAG_FROM_SEQUENCE as it was.
    inst->i_flags &= ~INSTANCE_FLAG_IN_SEQUENCE;
    inst->i_pOwnerSequence = nullptr;
  }
}

void SeqInstance_SetVisible(int id, bool visible) {
  if (CInstance* inst = LiveInstance(id)) {
    if (visible)
      inst->i_flags |= INSTANCE_FLAG_VISIBLE;
    else
      inst->i_flags &= ~INSTANCE_FLAG_VISIBLE;
  }
}

void SeqInstance_Place(int id, const SeqInstancePlacement* p) {
  CInstance* inst = LiveInstance(id);
  if (inst == nullptr) return;
  // Each kSeqPlace bit is applied on its own, through setters that mark the box out of date when
  // the value changes.
  if ((p->what & kSeqPlacePosition) != 0) inst->SetPosition(p->x, p->y);
  if ((p->what & kSeqPlaceAngle) != 0) inst->SetImageAngle(p->angle);
  if ((p->what & kSeqPlaceScale) != 0) {
    inst->SetImageScaleX(p->xscale);
    inst->SetImageScaleY(p->yscale);
  }
  // Blend and alpha are written directly, so the untransformed flag is recomputed here by hand.
  if ((p->what & kSeqPlaceColour) != 0) {
    inst->i_imageblend = p->blend;
    inst->i_imagealpha = p->alpha;
    inst->UpdateUntransformedFlag();
  }
  if ((p->what & kSeqPlaceImageSpeed) != 0) inst->i_imagespeed = p->imageSpeed;
  // The image index goes through SetImageIndexExt, which writes it as given.
  if ((p->what & kSeqPlaceImageIndex) != 0) inst->SetImageIndexExt(p->imageIndex);
}

int SeqInstance_Sprite(int id) {
  CInstance* inst = LiveInstance(id);
  // A dead id and an instance without a sprite can both return -1.
  return inst != nullptr ? inst->i_spriteindex : -1;
}
