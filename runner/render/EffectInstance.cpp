// Effect instances; see EffectInstance.h.
#include "render/EffectInstance.h"

#include <climits>

#include "core/GarbageCollector.h"
#include "core/RValue.h"

namespace {

// Effect ids run from 0 up to the largest int32, then start again at 0.
int32_t g_CurrEffectID = 0;

int32_t NextEffectID() {
  const int32_t id = g_CurrEffectID;
  g_CurrEffectID = id == INT_MAX ? 0 : id + 1;
  return id;
}

}  // namespace

EffectInstance::EffectInstance(QZObjectBase* host)
    : QZObjectBase(0, static_cast<int>(VALUE_UNSET)),
      m_pHost(nullptr),
      m_pInfo(nullptr),
      m_EffectID(NextEffectID()),
      m_LastStepFrame(-1) {
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_EFFECTINSTANCE;
  m_pHost = host;
  if (host != nullptr) DeterminePotentialRoot(this, host);
}

EffectInstance::~EffectInstance() { GC_ReleaseSlot(this); }

bool EffectInstance::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  if (m_pHost != nullptr) AddGCRefObj(m_pHost, false);
  return marked;
}

void EffectInstance::Free(bool keepMap) {
  PreFree();
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void EffectInstance::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

void EffectInstance::PreFree() {
  m_pHost = nullptr;
  QZObjectBase::PreFree();
}
