// Effect instances; see EffectInstance.h.
#include "effects/EffectInstance.h"

#include <climits>
#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/RValue.h"
#include "effects/EffectInfo.h"
#include "effects/EffectsManager.h"
#include "sprite/Sprite.h"

namespace {

// Effect ids run from 0 up to the largest int32, then start again at 0.
int32_t g_CurrEffectID = 0;

// The shared prototype that GetParamVars gives to each "EffectParameterObject" struct it makes.
SharedPrototype g_pParameterObjectPrototype;

int32_t NextEffectID() {
  const int32_t id = g_CurrEffectID;
  // Example: after INT_MAX is handed out, the next id is 0.
  g_CurrEffectID = id == INT_MAX ? 0 : id + 1;
  return id;
}

// Value i of a parameter's storage as a script value (see the table in EffectInstance.h).
void StoreParamValue(RValue* cell, int type, const void* values, int i) {
  // Writes the kind and payload directly, so any previous contents of the cell must already be
  // released. SetParam does this with FREE_RValue.
  cell->flags = 0;
  switch (type) {
    case eEffectParam_Float:
      cell->kind = VALUE_REAL;
      cell->val = static_cast<const float*>(values)[i];
      return;
    case eEffectParam_Int:
      cell->kind = VALUE_INT32;
      cell->v32 = static_cast<const int32_t*>(values)[i];
      return;
    case eEffectParam_Bool:
      cell->kind = VALUE_INT32;
      cell->v32 = static_cast<const uint8_t*>(values)[i] != 0 ? 1 : 0;
      return;
    case eEffectParam_Sampler: {
      const char* sprite = static_cast<const char* const*>(values)[i];
      cell->kind = VALUE_INT32;
      // A sampler maps to whatever Sprite_Find returns for the stored name. A slot with no text
      // becomes -1.
      cell->v32 = sprite != nullptr ? Sprite_Find(sprite) : -1;
      return;
    }
    // This case never reads values, which is why SetParam can pass null for types outside the
    // list.
    default:
      cell->kind = VALUE_REAL;
      cell->val = 0;
      return;
  }
}

}  // namespace

EffectInstance::EffectInstance(QZObjectBase* host, EffectInfo* info, bool)
    : QZObjectBase(0, static_cast<int>(VALUE_UNSET)),
      m_pHost(nullptr),
      m_pInfo(info),
      m_EffectID(NextEffectID()),
      m_LastStepFrame(-1) {
  // The object is registered with the collector before the host is stored. DeterminePotentialRoot
  // then records the new reference from this instance to host.
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_EFFECTINSTANCE;
  m_pHost = host;
  if (host != nullptr) DeterminePotentialRoot(this, host);
}

EffectInstance::~EffectInstance() { GC_ReleaseSlot(this); }

bool EffectInstance::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  // Marking the host keeps it alive for as long as the instance is reachable.
  if (m_pHost != nullptr) AddGCRefObj(m_pHost, false);
  return marked;
}

void EffectInstance::Free(bool keepMap) {
  // PreFree clears m_pHost before the variables are freed.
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

const EffectParameterInfo* EffectInstance::FindParam(const char* name) const {
  if (m_pInfo == nullptr || name == nullptr) return nullptr;
  // Linear search by name. If two parameters share a name, the first one wins.
  for (int i = 0; i < m_pInfo->m_NumParams; ++i) {
    const EffectParameterInfo& p = m_pInfo->m_pParams[i];
    if (p.m_pName != nullptr && std::strcmp(p.m_pName, name) == 0) return &p;
  }
  return nullptr;
}

void EffectInstance::SetParam(const char* name, int type, int count, const void* values) {
  if (values == nullptr || name == nullptr || m_pHost == nullptr) return;
  // Keeps the host reachable while the member and any array are allocated.
  GCContextScope holder(m_pHost);
  RValue* member = m_pHost->FindOrAllocValue(name);
  // Releases the member's previous value before it is overwritten.
  FREE_RValue(member);
  if (count < 2) {
    // With a single value, a type outside the list leaves the member undefined.
    if (type < eEffectParam_Float || type > eEffectParam_Sampler) {
      RValue_SetUndefined(member);
      return;
    }
    StoreParamValue(member, type, values, 0);
    return;
  }
  // Example: 3 floats give an array of 3 reals, and 3 values of type Other give an array of three
  // 0 reals.
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(count);
  for (int i = 0; i < count; ++i) {
    // Other types keep no values: their elements are 0.
    StoreParamValue(&array->m_pArray[i], type, type >= eEffectParam_Float && type <= eEffectParam_Sampler ? values : nullptr,
                    i);
  }
  member->pRefArray = array;
  member->flags = 0;
  member->kind = VALUE_ARRAY;
  // Records the host's new reference to the array with the collector.
  DeterminePotentialRoot(m_pHost, array);
}

void EffectInstance::SetAffectsSingleLayer(bool single) {
  if (m_pHost == nullptr) return;
  RValue* member = m_pHost->FindOrAllocValue("kqAffectsSingleLayerOnly");
  FREE_RValue(member);
  member->kind = VALUE_INT32;
  member->flags = 0;
  member->v32 = single ? 1 : 0;
}

void EffectInstance::SetDefaultValues() {
  if (m_pInfo == nullptr) return;
  for (int i = 0; i < m_pInfo->m_NumParams; ++i) {
    const EffectParameterInfo& p = m_pInfo->m_pParams[i];
    // Parameters without default storage keep whatever the host already holds.
    if (p.m_pDefaults != nullptr) SetParam(p.m_pName, p.m_Type, p.ValueCount(), p.m_pDefaults);
  }
}

RValue* EffectInstance::GetVar(const char* name) { return m_pHost != nullptr ? m_pHost->FindValue(name) : nullptr; }

RValue* EffectInstance::GetParamVar(const char* name) {
  if (m_pHost == nullptr || FindParam(name) == nullptr) return nullptr;
  // The member is created when missing, so the caller always gets a writable slot for a declared
  // name.
  return m_pHost->FindOrAllocValue(name);
}

bool EffectInstance::SetParamVar(const char* name, RValue* value) {
  if (m_pHost == nullptr || value == nullptr || FindParam(name) == nullptr) return false;
  GCContextScope holder(m_pHost);
  COPY_RValue(m_pHost->FindOrAllocValue(name), value);
  return true;
}

bool EffectInstance::SetParamVars(QZObjectBase* source) {
  if (m_pHost == nullptr || m_pInfo == nullptr || source == nullptr || m_pInfo->m_NumParams == 0) return false;
  GCContextScope holder(m_pHost);
  for (int i = 0; i < m_pInfo->m_NumParams; ++i) {
    const char* name = m_pInfo->m_pParams[i].m_pName;
    if (name == nullptr) continue;
    // Parameters that source lacks keep their current values on the host.
    if (RValue* value = GetObjectVar(source, name)) COPY_RValue(m_pHost->FindOrAllocValue(name), value);
  }
  return true;
}

QZObjectBase* EffectInstance::GetParamVars() {
  if (m_pHost == nullptr || m_pInfo == nullptr || m_pInfo->m_NumParams == 0) return nullptr;
  RValue made;
  RValue_SetUndefined(&made);
  QZSetInstance(&made);
  QZObjectBase* params = made.pObj;
  JS_SharedPrototypeObjectConstructor(params, &g_pParameterObjectPrototype, "EffectParameterObject",
                                      "[[EffectParameterObject]]", nullptr, 0);
  // Keeps the new struct reachable while its members are added.
  GCContextScope holder(params);
  for (int i = 0; i < m_pInfo->m_NumParams; ++i) {
    const char* name = m_pInfo->m_pParams[i].m_pName;
    // FindOrAllocValue on the host also creates any declared member the host lacks, and that
    // member's value is then copied.
    if (name != nullptr) COPY_RValue(params->FindOrAllocValue(name), m_pHost->FindOrAllocValue(name));
  }
  return params;
}

void EffectInstance::GetParamNames(RValue& result) {
  if (m_pHost == nullptr || m_pInfo == nullptr || m_pInfo->m_NumParams == 0) return;
  RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
  array->Resize(m_pInfo->m_NumParams);
  for (int i = 0; i < m_pInfo->m_NumParams; ++i) {
    RValue_SetUndefined(&array->m_pArray[i]);
    const char* name = m_pInfo->m_pParams[i].m_pName;
    // A parameter without a name is listed as an empty string, so the array length matches
    // m_NumParams.
    QZCreateString(&array->m_pArray[i], name != nullptr ? name : "");
  }
  // The previous contents of result are released only after the new array is complete.
  FREE_RValue(&result);
  result.pRefArray = array;
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  // Records the array against the top of the context stack so that the collector keeps it alive.
  DeterminePotentialRoot(GetContextStackTop(), array);
}
