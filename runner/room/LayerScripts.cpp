// Layer script and effect values, the layer collector proxy and the shared instance layer scripts
// run as; see Layer.h, LayerGCProxy.h and LayerManager.h.
#include "room/LayerGCProxy.h"

#include "core/GarbageCollector.h"
#include "core/RValue.h"
#include "core/ValueConversion.h"
#include "draw/Camera.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "run/RoomInstanceList.h"

// ---- Script values --------------------------------------------------------------------------

void CLayer::StoreValue(RValue* slot, RValue* value) {
  RValue copy;
  copy.v64 = 0;
  copy.flags = 0;
  copy.kind = VALUE_UNDEFINED;
  COPY_RValue(&copy, value);  // value may live in a layer that the store below changes
  if (RValue_Kind(&copy) == VALUE_OBJECT && m_pGCProxy == nullptr) m_pGCProxy = new Layer_GCProxy(this);
  // The store is recorded against the proxy (the write barrier's holder).
  GCContextScope holder(m_pGCProxy);
  COPY_RValue(slot, &copy);
  FREE_RValue(&copy);
}

// The value is stored before it is checked: a rejected value is kept all the same, also when the
// report unwinds as a script exception.
void CLayer::SetBeginScript(RValue* value) {
  StoreValue(&m_beginScript, value);
  ValidateValidScriptValue(value, "layer_script_begin");
}

void CLayer::SetEndScript(RValue* value) {
  StoreValue(&m_endScript, value);
  ValidateValidScriptValue(value, "layer_script_end");
}

void CLayer::SetEffect(RValue* value) { StoreValue(&m_effect, value); }

// ---- The shared script instance -------------------------------------------------------------

void CLayerManager::EnsureScriptInstance(const RValue* value) {
  if (m_pScriptInstance != nullptr || value == nullptr) return;
  bool needed = false;
  switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: needed = INT64_RValue(value) >= 0; break;
    case VALUE_OBJECT: needed = value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_SCRIPTREF; break;
    default: break;
  }
  if (needed) m_pScriptInstance = RoomInstances_NewScriptInstance();
}

void CLayerManager::FreeScriptInstance() {
  if (m_pScriptInstance != nullptr) RoomInstances_FreeScriptInstance(m_pScriptInstance);
  m_pScriptInstance = nullptr;
}

// ---- Layer_GCProxy --------------------------------------------------------------------------

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : QZObjectBase(0, static_cast<int>(VALUE_UNSET)), m_pLayer(layer) {
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_LAYER_GCPROXY;
  AddGlobalObject(this);
}

Layer_GCProxy::~Layer_GCProxy() { GC_ReleaseSlot(this); }

bool Layer_GCProxy::Mark4GC(unsigned* bitmap, int bits) {
  bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (marked && m_pLayer != nullptr) {
    AddGCRefRValue(&m_pLayer->m_beginScript);
    AddGCRefRValue(&m_pLayer->m_endScript);
    AddGCRefRValue(&m_pLayer->m_effect);
  }
  return marked;
}

void Layer_GCProxy::Free(bool keepMap) {
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void Layer_GCProxy::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

void Layer_GCProxy::Detach() {
  m_pLayer = nullptr;
  RemoveGlobalObject(this);
}
