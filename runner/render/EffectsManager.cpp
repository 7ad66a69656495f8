// The effects manager; see EffectsManager.h.
#include "render/EffectsManager.h"

#include "core/Console.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptCall.h"
#include "core/ScriptObject.h"
#include "render/EffectInstance.h"

EffectsManager g_EffectsManager;

namespace {

void NoEffectLayers(CRoom*, void (*)(EffectLayerState&, void*), void*) {}
int NoSurface(int, int) { return -1; }
bool NoSurfaceExists(int) { return false; }
void NoFree(int) {}
QZObjectBase* NoHost() { return nullptr; }
void NoDeleteHost(QZObjectBase*) {}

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
  if (c->visibleOnly && !layer.visible) return;
  EffectInstance* effect = AsEffect(layer.effect);
  if (effect != nullptr && effect->m_pHost != nullptr) CallObjectFunc(effect->m_pHost, c->event, 0, nullptr);
}

}  // namespace

EffectsWorldHooks g_EffectsWorld = {NoEffectLayers, NoSurface, NoSurfaceExists, NoFree, NoHost, NoDeleteHost};

void CallObjectFunc(QZObjectBase* object, const char* name, int argc, RValue* args) {
  if (object == nullptr) return;
  RValue* member = object->FindValue(name);
  if (member == nullptr || RValue_Kind(member) != VALUE_OBJECT || member->pObj == nullptr ||
      member->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
    return;
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  Call_RValue(reinterpret_cast<CInstance*>(object), result, member, argc, args);
  FREE_RValue(&result);
}

void EffectsManager::Init() {
  if (m_Initialised) return;
  if (m_pHostInstance != nullptr) {
    RemoveGlobalObject(m_pHostInstance);
    g_EffectsWorld.deleteHostInstance(m_pHostInstance);
  }
  m_pHostInstance = g_EffectsWorld.newHostInstance();
  if (m_pHostInstance != nullptr) AddGlobalObject(m_pHostInstance);
  m_Initialised = true;
}

void EffectsManager::Clean() {
  if (m_pHostInstance != nullptr) {
    RemoveGlobalObject(m_pHostInstance);
    g_EffectsWorld.deleteHostInstance(m_pHostInstance);
    m_pHostInstance = nullptr;
  }
  for (int i = 0; i < m_NumTempSurfaces; ++i) {
    g_EffectsWorld.freeSurface(m_pTempSurfaces[i]->m_SurfaceID);
    delete m_pTempSurfaces[i];
  }
  MemoryManager::Free(m_pTempSurfaces);
  m_pTempSurfaces = nullptr;
  m_NumTempSurfaces = 0;
  m_TempSurfaceCapacity = 0;
  m_Initialised = false;
}

void EffectsManager::StepEffectsForRoom(CRoom* room) {
  StepContext context{m_FrameCounter};
  g_EffectsWorld.forEachEffectLayer(room, StepLayer, &context);
  CleanupOldTempSurfaces();
  ++m_FrameCounter;
}

void EffectsManager::ExecuteEffectEventsForRoom(const char* event, CRoom* room, bool visibleOnly) {
  EventContext context{event, visibleOnly};
  g_EffectsWorld.forEachEffectLayer(room, LayerEvent, &context);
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
    if (!t->m_InUse && t->m_Width == width && t->m_Height == height && g_EffectsWorld.surfaceExists(t->m_SurfaceID)) {
      t->m_InUse = true;
      return t->m_SurfaceID;
    }
  }
  if (m_NumTempSurfaces == m_TempSurfaceCapacity) {
    m_TempSurfaceCapacity = m_TempSurfaceCapacity == 0 ? 1 : m_TempSurfaceCapacity * 2;
    m_pTempSurfaces = static_cast<TempSurface**>(MemoryManager::ReAlloc(
        m_pTempSurfaces, sizeof(TempSurface*) * static_cast<size_t>(m_TempSurfaceCapacity), __FILE__, __LINE__, false));
  }
  auto* t = new TempSurface{width, height, g_EffectsWorld.createSurface(width, height), -1, true};
  m_pTempSurfaces[m_NumTempSurfaces++] = t;
  return t->m_SurfaceID;
}

void EffectsManager::ReleaseTempSurface(int id) {
  for (int i = 0; i < m_NumTempSurfaces; ++i) {
    TempSurface* t = m_pTempSurfaces[i];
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
    const bool keep = (t->m_InUse || m_FrameCounter - t->m_ReleaseFrame <= 1) && g_EffectsWorld.surfaceExists(t->m_SurfaceID);
    if (keep) {
      ++i;
      continue;
    }
    g_EffectsWorld.freeSurface(t->m_SurfaceID);
    delete t;
    // The last entry takes this place and is examined next.
    m_pTempSurfaces[i] = m_pTempSurfaces[--m_NumTempSurfaces];
  }
}
