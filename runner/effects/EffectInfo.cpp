// Effect definitions; see EffectInfo.h.
#include "effects/EffectInfo.h"

#include <cstring>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "data/Json.h"
#include "data/JsonConvert.h"

namespace {

// Bytes one value of the type takes in parameter storage. A sampler holds a text pointer, so its
// size follows the platform's pointer width. Any type this switch does not list takes 0 bytes,
// which makes AllocValues return null for it.
size_t ValueSize(int32_t type) {
  switch (type) {
    case eEffectParam_Float:
    case eEffectParam_Int: return 4;
    case eEffectParam_Bool: return 1;
    case eEffectParam_Sampler: return sizeof(char*);
    default: return 0;
  }
}

// Maps a declared type name to its code by exact, case-sensitive match. A missing name and an
// unknown name both give eEffectParam_Other, which stores no values.
int32_t TypeCode(const char* type) {
  if (type == nullptr) return eEffectParam_Other;
  if (std::strcmp(type, "float") == 0) return eEffectParam_Float;
  if (std::strcmp(type, "int") == 0) return eEffectParam_Int;
  if (std::strcmp(type, "bool") == 0) return eEffectParam_Bool;
  if (std::strcmp(type, "sampler") == 0) return eEffectParam_Sampler;
  return eEffectParam_Other;
}

char* CopyText(const char* text) { return text != nullptr ? QZStrDup(text) : nullptr; }

// Zero-filled storage for count values of the type; null when the type stores nothing.
void* AllocValues(int32_t type, int32_t count) {
  // Example: a float parameter with 4 values needs 4 × 4 = 16 bytes. A type of size 0, or a count
  // of 0, gives no allocation.
  const size_t size = ValueSize(type) * static_cast<size_t>(count);
  return size == 0 ? nullptr : MemoryManager::Alloc(size, __FILE__, __LINE__, true);
}

// Stores one script value as value i of the type's storage. limitsOnly: only floats and ints
// (minimum and maximum values of bools and samplers stay zero).
void StoreValue(void* values, int32_t type, int i, const RValue* v, bool limitsOnly) {
  // The storage is null when the type keeps nothing (see AllocValues), so such values are dropped.
  if (values == nullptr) return;
  switch (type) {
    case eEffectParam_Float: static_cast<float*>(values)[i] = static_cast<float>(REAL_RValue(v)); break;
    case eEffectParam_Int: static_cast<int32_t*>(values)[i] = INT32_RValue(v); break;
    case eEffectParam_Bool:
      if (!limitsOnly) static_cast<uint8_t*>(values)[i] = BOOL_RValue(v) ? 1 : 0;
      break;
    case eEffectParam_Sampler:
      // Each sampler slot owns its copy of the text. EffectParameterInfo's destructor frees these
      // copies for the defaults.
      if (!limitsOnly) static_cast<char**>(values)[i] = CopyText(RValue_GetText(v));
      break;
    default: break;
  }
}

bool IsArray(const RValue* v) { return v != nullptr && RValue_Kind(v) == VALUE_ARRAY && v->pRefArray != nullptr; }

// count values from an array value (zero beyond its length).
void* ValuesFromArray(int32_t type, int32_t count, const RValue* array, bool limitsOnly) {
  void* values = AllocValues(type, count);
  const RefDynamicArrayOfRValue* a = array->pRefArray;
  // Only the shorter of the array and the count is read. Example: count 4 and a 2-element array
  // store values 0 and 1; values 2 and 3 keep the zero fill from AllocValues. Extra elements
  // beyond count are ignored.
  const int n = a->m_length < count ? a->m_length : count;
  for (int i = 0; i < n; ++i) StoreValue(values, type, i, &a->m_pArray[i], limitsOnly);
  return values;
}

void* OneValue(int32_t type, const RValue* v, bool limitsOnly) {
  void* values = AllocValues(type, 1);
  StoreValue(values, type, 0, v, limitsOnly);
  return values;
}

// Defaults: an array under "defaults" or "default"; a single scalar only for a plain value.
void* ReadDefaults(QZObjectBase* p, const EffectParameterInfo& info, int32_t count) {
  RValue* defaults = GetObjectVar(p, "defaults");
  RValue* fallback = GetObjectVar(p, "default");
  // An array under "defaults" wins over an array under "default".
  if (IsArray(defaults)) return ValuesFromArray(info.m_Type, count, defaults, false);
  if (IsArray(fallback)) return ValuesFromArray(info.m_Type, count, fallback, false);
  // A vector or array parameter takes its defaults only from an array. A scalar given for such a
  // parameter leaves it with no defaults.
  if (info.m_NumComponents != 1 || info.m_ArraySize != 0) return nullptr;
  // For a single value the lookup order is reversed: "default" is tried before "defaults".
  RValue* single = fallback != nullptr ? fallback : defaults;
  return single != nullptr ? OneValue(info.m_Type, single, false) : nullptr;
}

void* ReadLimit(QZObjectBase* p, const char* key, const EffectParameterInfo& info, int32_t count) {
  RValue* limit = GetObjectVar(p, key);
  if (IsArray(limit)) return ValuesFromArray(info.m_Type, count, limit, true);
  // As with defaults, a scalar limit applies only to a plain single value. Bools and samplers get
  // limit storage that stays all zero (limitsOnly).
  if (limit == nullptr || info.m_NumComponents != 1 || info.m_ArraySize != 0) return nullptr;
  return OneValue(info.m_Type, limit, true);
}

void ReadOptions(const char* options, EffectParameterInfo& info) {
  // Splits the text at '|' and compares each token by exact length. "filter|repeat" sets both
  // flags; "repeated" sets neither. An empty text, or a null text, leaves both flags false.
  for (const char* token = options; token != nullptr && *token != '\0';) {
    const char* end = std::strchr(token, '|');
    const size_t n = end != nullptr ? static_cast<size_t>(end - token) : std::strlen(token);
    if (n == 6 && std::strncmp(token, "repeat", 6) == 0) info.m_Repeat = true;
    if (n == 6 && std::strncmp(token, "filter", 6) == 0) info.m_Filter = true;
    token = end != nullptr ? end + 1 : nullptr;
  }
}

void ReadParameter(QZObjectBase* p, EffectParameterInfo& info) {
  info.m_pName = CopyText(GetObjectString(p, "name"));
  info.m_pDisplayName = CopyText(GetObjectString(p, "displayname"));
  // m_Type, m_NumComponents and m_ArraySize must be set before ValueCount is taken. ValueCount
  // reads all three, and so does the destructor later on.
  info.m_Type = TypeCode(GetObjectString(p, "type"));
  info.m_NumComponents = GetObjectInt(p, "elements", 0);
  info.m_ArraySize = GetObjectInt(p, "arraysize", 0);
  const int32_t count = info.ValueCount();
  // A count of 0 covers a missing "elements", a negative size and an oversized one. In each case
  // the parameter gets no defaults and no limits.
  if (count > 0) {
    info.m_pDefaults = ReadDefaults(p, info, count);
    info.m_pMin = ReadLimit(p, "min", info, count);
    info.m_pMax = ReadLimit(p, "max", info, count);
  }
  // Only samplers read "options"; on any other type the flags stay false.
  if (info.m_Type == eEffectParam_Sampler) ReadOptions(GetObjectString(p, "options"), info);
}

}  // namespace

char* EffectInfo_Concat(const char* a, const char* b) {
  // Neither input may be null, since both go straight to strlen. Example: "blur" + "_shader"
  // allocates 4 + 7 + 1 = 12 bytes.
  const size_t la = std::strlen(a), lb = std::strlen(b);
  auto* text = static_cast<char*>(MemoryManager::Alloc(la + lb + 1, __FILE__, __LINE__, false));
  std::memcpy(text, a, la);
  // Copying lb + 1 bytes brings b's terminating zero along.
  std::memcpy(text + la, b, lb + 1);
  return text;
}

// ---- Member accessors ----------------------------------------------------------------------

RValue* GetObjectVar(QZObjectBase* object, const char* name, bool* found) {
  RValue* v = object != nullptr ? object->FindValue(name) : nullptr;
  // A member that exists but is unset counts as absent, so found reports false for it.
  if (v != nullptr && RValue_Kind(v) == VALUE_UNSET) v = nullptr;
  if (found != nullptr) *found = v != nullptr;
  return v;
}

const char* GetObjectString(QZObjectBase* object, const char* name, const char* fallback, bool* found) {
  const RValue* v = GetObjectVar(object, name, found);
  // The fallback is used both when the member is absent and when it yields no text.
  const char* text = v != nullptr ? RValue_GetText(v) : nullptr;
  return text != nullptr ? text : fallback;
}

int32_t GetObjectInt(QZObjectBase* object, const char* name, int32_t fallback, bool* found) {
  const RValue* v = GetObjectVar(object, name, found);
  return v != nullptr ? INT32_RValue(v) : fallback;
}

float GetObjectFloat(QZObjectBase* object, const char* name, float fallback, bool* found) {
  const RValue* v = GetObjectVar(object, name, found);
  return v != nullptr ? static_cast<float>(REAL_RValue(v)) : fallback;
}

RefDynamicArrayOfRValue* GetObjectArray(QZObjectBase* object, const char* name, bool* found) {
  const RValue* v = GetObjectVar(object, name, found);
  return IsArray(v) ? v->pRefArray : nullptr;
}

// ---- Records -------------------------------------------------------------------------------

int32_t EffectParameterInfo::ValueCount() const {
  // Computed in 64 bits so that a large product cannot wrap. Example: elements 4 with arraysize 3
  // gives 12; arraysize 0 gives 4. The default of 0 elements gives 0.
  const int64_t count = static_cast<int64_t>(m_NumComponents) * (m_ArraySize > 0 ? m_ArraySize : 1);
  return count < 0 || count > kMaxEffectParamValues || m_ArraySize < 0 ? 0 : static_cast<int32_t>(count);
}

EffectParameterInfo::~EffectParameterInfo() {
  MemoryManager::Free(m_pName);
  MemoryManager::Free(m_pDisplayName);
  // Sampler defaults hold one owned text per slot, and these are freed before the array. The count
  // is recomputed from the same fields used when the storage was filled, so those fields must not
  // change after reading.
  if (m_Type == eEffectParam_Sampler && m_pDefaults != nullptr) {
    char** texts = static_cast<char**>(m_pDefaults);
    const int32_t count = ValueCount();
    for (int32_t i = 0; i < count; ++i) MemoryManager::Free(texts[i]);
  }
  MemoryManager::Free(m_pDefaults);
  MemoryManager::Free(m_pMin);
  MemoryManager::Free(m_pMax);
}

EffectInfo::~EffectInfo() {
  MemoryManager::Free(m_pName);
  MemoryManager::Free(m_pDisplayName);
  MemoryManager::Free(m_pShaderName);
  // delete[] runs each parameter's destructor. Entries that were never filled hold only nulls.
  delete[] m_pParams;
}

bool EffectInfo::SetupFromJson(const char* json) {
  json_object* document = json_tokener_parse(json != nullptr ? json : "");
  if (json_parse_failed(document)) {
    QZError("JSON parse error");
    return false;
  }
  RValue value;
  RValue_SetUndefined(&value);
  // The parsed tree is converted into a script value first, so the JSON document can be released
  // right after.
  json_parse_ext(&value, document);
  json_object_put(document);
  // A root that is not an object counts as success and leaves every field untouched.
  if (RValue_Kind(&value) != VALUE_OBJECT || value.pObj == nullptr) {
    FREE_RValue(&value);
    return true;
  }
  QZObjectBase* root = value.pObj;
  // The parsed struct is held by this frame while its members are read.
  GCContextScope holder(root);

  // The old texts are freed only now, after the text has parsed into an object.
  MemoryManager::Free(m_pName);
  MemoryManager::Free(m_pDisplayName);
  MemoryManager::Free(m_pShaderName);
  m_pName = CopyText(GetObjectString(root, "name"));
  m_pDisplayName = CopyText(GetObjectString(root, "displayname"));
  const char* type = GetObjectString(root, "type");
  if (type != nullptr && std::strcmp(type, "filter") == 0) m_Kind = eEffectKind_Filter;
  // Any other "type" leaves m_Kind as it was before.
  if (type != nullptr && std::strcmp(type, "effect") == 0) m_Kind = eEffectKind_Effect;
  // An effect's "shader" is its constructor script, named like the type; a filter's shader is
  // the type name with "_shader". A definition without a name has neither.
  m_pShaderName = m_pName == nullptr ? nullptr : m_Kind == eEffectKind_Effect ? CopyText(m_pName) : EffectInfo_Concat(m_pName, "_shader");

  // Any previous parameters are destroyed only now, just before the new list is read.
  delete[] m_pParams;
  m_pParams = nullptr;
  m_NumParams = 0;
  RefDynamicArrayOfRValue* params = GetObjectArray(root, "parameters");
  if (params != nullptr && params->m_length > 0) {
    m_pParams = new EffectParameterInfo[static_cast<size_t>(params->m_length)];
    for (int i = 0; i < params->m_length; ++i) {
      const RValue& element = params->m_pArray[i];
      // m_NumParams counts only object elements, so malformed entries are skipped without leaving
      // gaps. Example: 3 elements whose second is a number give m_NumParams 2, filled from
      // elements 0 and 2. The last array slot stays default-constructed.
      if (RValue_Kind(&element) != VALUE_OBJECT || element.pObj == nullptr) {
        dbg_csol->Output("Malformed parameter in filter/effect %s\n", m_pName != nullptr ? m_pName : "");
        continue;
      }
      ReadParameter(element.pObj, m_pParams[m_NumParams++]);
    }
  }
  // The parsed struct is released only after every text has been copied out of it.
  FREE_RValue(&value);
  return true;
}
