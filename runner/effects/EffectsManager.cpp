// The effects manager; see EffectsManager.h.
#include "effects/EffectsManager.h"

#include "core/Console.h"
#include "core/Function.h"
#include "core/Array.h"
#include "core/Function_JavaScript.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptObject.h"
#include "core/ScriptTable.h"
#include "effects/EffectInfo.h"
#include "effects/EffectInstance.h"
#include "effects/FilterHost.h"
#include "draw/Surface.h"
#include "render/Shader.h"
#include "room/Layer.h"
#include "room/LayerEffects.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "run/Instance.h"
#include "run/RoomInstanceList.h"

// The single manager the layer code and the data loader use.
EffectsManager g_EffectsManager;

namespace {

// One effect layer of a room as the stepping and the room events see it.
struct EffectLayerState {
  RValue* effect;               // the layer's effect value
  uint8_t* effectEnabled;       // the flag the drawer tests
  // A copy taken when the layer is visited. Changes game code makes later in the same step take
  // effect at the next step.
  uint8_t effectToBeEnabled;    // the flag game code sets, copied into the former once per step
  bool visible;
};

// Visits every existing layer among the room's effect layers (the running room when null).
void ForEachEffectLayer(CRoom* room, void (*visit)(EffectLayerState&, void*), void* context) {
  if (room == nullptr) room = Run_Room;
  if (room == nullptr) return;
  for (int i = 0; i < room->m_EffectLayerIDs.m_count; ++i) {
    CLayer* layer = CLayerManager::GetLayerFromID(room, room->m_EffectLayerIDs.m_pItems[i]);
    // IDs of layers that no longer exist are skipped.
    if (layer == nullptr) continue;
    EffectLayerState state{&layer->m_effect, &layer->m_effectEnabled, layer->m_effectToBeEnabled,
                           layer->m_visible != 0};
    visit(state, context);
  }
}

// The dispose hook of an effect's struct: its own "cleanup", when it has one.
void F_EffectDispose(RValue&, CInstance* self, CInstance*, int, RValue*) {
  // self here is the effect's struct, so its own "cleanup" member is the one called.
  CallObjectFunc(reinterpret_cast<QZObjectBase*>(self), "cleanup", 0, nullptr);
}

// The struct an effect's constructor script makes, run with the manager's host instance as self;
// null when the constructor makes no struct.
QZObjectBase* ConstructEffect(int script, QZObjectBase* hostInstance) {
  RValue id;
  id.v64 = 0;
  id.flags = 0;
  id.kind = VALUE_INT32;
  // Names the script as a callable. Example: script 5 becomes CALLABLE_SCRIPT_BASE + 5.
  id.v32 = CALLABLE_SCRIPT_BASE + script;
  RValue made;
  RValue_SetUndefined(&made);
  auto* caller = reinterpret_cast<CInstance*>(hostInstance);
  F_JSNewKQLObject(made, caller, caller, 1, &id);
  // A constructor that returns anything but a struct yields no effect.
  if (RValue_Kind(&made) != VALUE_OBJECT || made.pObj == nullptr) {
    FREE_RValue(&made);
    return nullptr;
  }
  QZObjectBase* effect = made.pObj;
  // Keeps the struct reachable while the dispose hook is allocated and added.
  GCContextScope holder(effect);
  effect->Add("@@Dispose@@", static_cast<QZObjectBase*>(JS_SetupFunction(F_EffectDispose, 0, false)), 0);
  return effect;
}

EffectInstance* AsEffect(const RValue* value) {
  if (!g_EffectsManager.IsRValueAnEffect(value)) return nullptr;
  return static_cast<EffectInstance*>(value->pObj);
}

struct StepContext {
  int32_t frame;
};

void StepLayer(EffectLayerState& layer, void* context) {
  const int32_t frame = static_cast<StepContext*>(context)->frame;
  // From this step on the drawer follows what game code asked for.
  *layer.effectEnabled = layer.effectToBeEnabled;
  if (*layer.effectEnabled == 0 || !layer.visible) return;
  EffectInstance* effect = AsEffect(layer.effect);
  // A shared instance steps once per frame.
  if (effect == nullptr || effect->m_LastStepFrame == frame) return;
  CallObjectFunc(effect->m_pHost, "step", 0, nullptr);
  effect->m_LastStepFrame = frame;
}

struct EventContext {
  const char* event;
  bool visibleOnly;
};

void LayerEvent(EffectLayerState& layer, void* context) {
  const auto* c = static_cast<EventContext*>(context);
  // Disabled layers still receive events; only hidden layers can be filtered out, and only when
  // visibleOnly is set.
  if (c->visibleOnly && !layer.visible) return;
  EffectInstance* effect = AsEffect(layer.effect);
  if (effect != nullptr && effect->m_pHost != nullptr) CallObjectFunc(effect->m_pHost, c->event, 0, nullptr);
}

}  // namespace

void CallObjectFunc(QZObjectBase* object, const char* name, int argc, RValue* args) {
  if (object == nullptr) return;
  RValue* member = object->FindValue(name);
  // Only members holding a script reference are called. A missing or non-callable member is
  // silently ignored.
  if (member == nullptr || RValue_Kind(member) != VALUE_OBJECT || member->pObj == nullptr ||
      member->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
    return;
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  Call_RValue(reinterpret_cast<CInstance*>(object), result, member, argc, args);
  // The call's return value is discarded.
  FREE_RValue(&result);
}

void EffectsManager::Init() {
  if (m_Initialised) return;
  // A host instance left from an earlier run is unregistered and freed before its replacement is
  // made.
  if (m_pHostInstance != nullptr) {
    RemoveGlobalObject(m_pHostInstance);
    RoomInstances_FreeScriptInstance(static_cast<CInstance*>(m_pHostInstance));
  }
  m_pHostInstance = RoomInstances_NewScriptInstance();
  // Registered as a global object, so the collector keeps the instance alive between steps.
  if (m_pHostInstance != nullptr) AddGlobalObject(m_pHostInstance);
  SetupEffectInfo();
  m_Initialised = true;
}

void EffectsManager::SetupEffectInfo() { LayerEffects_Setup(nullptr, true); }
void EffectsManager::SetupRoomEffects(CRoom* room) { LayerEffects_Setup(room, false); }
void EffectsManager::CleanRoomEffects(CRoom* room) { LayerEffects_Clear(room, false); }
void EffectsManager::ClearEffectsFromRooms() { LayerEffects_Clear(nullptr, true); }

EffectInstance* EffectsManager::CreateNewEffectInstance(const char* typeName, bool) {
  if (typeName == nullptr) return nullptr;
  // The definition is looked up by type name. An unknown name gets a definition made from the name
  // alone, and that definition is registered.
  EffectInfo* info = GetEffectInfo(typeName);
  const char* maker = info->m_pShaderName;
  QZObjectBase* host = nullptr;
  if (info->m_Kind == eEffectKind_Filter) {
    Shader* shader = maker != nullptr ? GetShader(Shader_Find(maker)) : nullptr;
    // A filter whose shader cannot be found makes no instance.
    if (shader == nullptr) return nullptr;
    host = new FilterHost(shader, info);
  } else if (info->m_Kind == eEffectKind_Effect) {
    const int script = maker != nullptr ? Script_Find(maker) : -1;
    if (script < 0) return nullptr;
    host = ConstructEffect(script, m_pHostInstance);
    if (host == nullptr) return nullptr;
  } else {
    return nullptr;
  }
  auto* effect = new EffectInstance(host, info);
  // Keeps the new instance reachable while defaults are written to its host.
  GCContextScope holder(effect);
  effect->SetDefaultValues();
  effect->SetAffectsSingleLayer(false);
  return effect;
}

void EffectsManager::Clean() {
  ClearEffectsFromRooms();
  if (m_pHostInstance != nullptr) {
    RemoveGlobalObject(m_pHostInstance);
    RoomInstances_FreeScriptInstance(static_cast<CInstance*>(m_pHostInstance));
    m_pHostInstance = nullptr;
  }
  // Every temporary surface is freed, whether or not it is in use.
  for (int i = 0; i < m_NumTempSurfaces; ++i) {
    GR_Surface_Free(m_pTempSurfaces[i]->m_SurfaceID, false);
    delete m_pTempSurfaces[i];
  }
  MemoryManager::Free(m_pTempSurfaces);
  m_pTempSurfaces = nullptr;
  m_NumTempSurfaces = 0;
  m_TempSurfaceCapacity = 0;
  m_Initialised = false;
}

void EffectsManager::StepEffectsForRoom(CRoom* room) {
  // Layers are stepped with the current counter. Old surfaces are pruned before the counter
  // advances, so "released this frame" compares against the same value.
  StepContext context{m_FrameCounter};
  ForEachEffectLayer(room, StepLayer, &context);
  CleanupOldTempSurfaces();
  ++m_FrameCounter;
}

void EffectsManager::ExecuteEffectEventsForRoom(const char* event, CRoom* room, bool visibleOnly) {
  EventContext context{event, visibleOnly};
  ForEachEffectLayer(room, LayerEvent, &context);
}

bool EffectsManager::IsRValueAnEffect(const RValue* value) const {
  return value != nullptr && RValue_Kind(value) == VALUE_OBJECT && value->pObj != nullptr &&
         value->pObj->m_kind == OBJECT_KIND_EFFECTINSTANCE;
}

QZObjectBase* EffectsManager::GetEffectFromRValue(const RValue* value) const {
  const EffectInstance* effect = AsEffect(value);
  return effect != nullptr ? effect->m_pHost : nullptr;
}

int EffectsManager::AcquireTempSurface(int width, int height) {
  for (int i = 0; i < m_NumTempSurfaces; ++i) {
    TempSurface* t = m_pTempSurfaces[i];
    // Reused only on an exact size match with a surface that still exists. Other surfaces stay in
    // the pool until pruned.
    if (!t->m_InUse && t->m_Width == width && t->m_Height == height && GR_Surface_Exists(t->m_SurfaceID)) {
      t->m_InUse = true;
      return t->m_SurfaceID;
    }
  }
  if (m_NumTempSurfaces == m_TempSurfaceCapacity) {
    // Capacity doubles: 0 → 1 → 2 → 4 …
    m_TempSurfaceCapacity = m_TempSurfaceCapacity == 0 ? 1 : m_TempSurfaceCapacity * 2;
    m_pTempSurfaces = static_cast<TempSurface**>(MemoryManager::ReAlloc(
        m_pTempSurfaces, sizeof(TempSurface*) * static_cast<size_t>(m_TempSurfaceCapacity), __FILE__, __LINE__, false));
  }
  // A new surface starts in use with release frame -1.
  auto* t = new TempSurface{width, height, GR_Surface_Create(width, height, -1), -1, true};
  m_pTempSurfaces[m_NumTempSurfaces++] = t;
  return t->m_SurfaceID;
}

void EffectsManager::ReleaseTempSurface(int id) {
  for (int i = 0; i < m_NumTempSurfaces; ++i) {
    TempSurface* t = m_pTempSurfaces[i];
    // An id that is not in the pool is ignored.
    if (t->m_SurfaceID != id) continue;
    if (t->m_InUse) {
      t->m_InUse = false;
      t->m_ReleaseFrame = m_FrameCounter;
    } else {
      dbg_csol->Output("Effects: temporary surface %d released while not in use\n", id);
    }
  }
}

void EffectsManager::CleanupOldTempSurfaces() {
  for (int i = 0; i < m_NumTempSurfaces;) {
    TempSurface* t = m_pTempSurfaces[i];
    // Example: a surface released at frame 10 is kept through the cleanups at counters 10 and 11
    // and freed at 12. A surface whose GPU side is gone is dropped at once.
    const bool keep = (t->m_InUse || m_FrameCounter - t->m_ReleaseFrame <= 1) && GR_Surface_Exists(t->m_SurfaceID);
    if (keep) {
      ++i;
      continue;
    }
    GR_Surface_Free(t->m_SurfaceID, false);
    delete t;
    // The last entry takes this place and is examined next.
    m_pTempSurfaces[i] = m_pTempSurfaces[--m_NumTempSurfaces];
  }
}
