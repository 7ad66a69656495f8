// Nine-slice settings as a script object: construction, the collector's release, the settings
// block, the cache arrays and the six accessor properties; see NineSlice.h.
#include "sprite/NineSlice.h"

#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"

namespace {

// One prototype is shared by every NineSlice object; the constructor passes it in together with
// the property table.
SharedPrototype g_nineSlicePrototype;

// The element index an accessor received (ARRAY_INDEX_NO_INDEX for the property as a whole).
int IndexOf(const RValue* indexArg) { return indexArg != nullptr ? INT32_RValue(indexArg) : ARRAY_INDEX_NO_INDEX; }

// True for a whole-property access; else the error of a scalar property given an index.
bool ScalarAccess(const RValue* indexArg) {
  // Guides and the switch are scalars, so any index reports an error and the access does nothing.
  if (IndexOf(indexArg) == ARRAY_INDEX_NO_INDEX) return true;
  QZError("trying to index a property which is not an array");
  return false;
}

// A tile-mode index in range, else the error and false.
bool ModeIndexOk(int index) {
  // Only the five tile-mode slots, 0 to 4, are valid indices.
  if (index >= 0 && index < NINESLICE_REGIONS) return true;
  QZError("trying to access index %d from an array with %d elements", index, static_cast<int>(NINESLICE_REGIONS));
  return false;
}

CNineSliceData* Self(QZObjectBase* self) { return static_cast<CNineSliceData*>(self); }

// The four guides share one getter and setter shape, told apart by the field.
template <int32_t CNineSliceData::*Field>
RValue& GetGuide(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Getters receive the index in args[0]; guides are returned as reals.
  if (ScalarAccess(args[0])) Result_Real(r, Self(self)->*Field);
  return r;
}

template <int32_t CNineSliceData::*Field>
RValue& SetGuide(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  // Setters receive the value in args[0] and the index in args[1].
  if (!ScalarAccess(args[1])) return r;
  Self(self)->*Field = INT32_RValue(args[0]);
  // A guide change invalidates the cached triangles, which are laid out from the guides.
  Self(self)->m_cache.m_dirty = true;
  return r;
}

RValue& GetEnabled(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (ScalarAccess(args[0])) Result_Real(r, Self(self)->m_enabled ? 1.0 : 0.0);
  return r;
}

// The cache does not depend on the switch, so it stays as it is.
RValue& SetEnabled(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  if (ScalarAccess(args[1])) Self(self)->m_enabled = BOOL_RValue(args[0]);
  return r;
}

RValue& GetTileMode(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  const int32_t* modes = Self(self)->m_tileMode;
  const int index = IndexOf(args[0]);
  // With no index, the property is a fresh five-element array of the modes, which replaces
  // whatever r held.
  if (index == ARRAY_INDEX_NO_INDEX) {
    RValue made{};
    CreateArray(&made, NINESLICE_REGIONS, static_cast<double>(modes[0]), static_cast<double>(modes[1]),
                static_cast<double>(modes[2]), static_cast<double>(modes[3]), static_cast<double>(modes[4]));
    FREE_RValue(&r);
    r = made;
    return r;
  }
  if (ModeIndexOk(index)) Result_Real(r, modes[index]);
  return r;
}

// One element is stored as given; the whole array is checked, out-of-range modes becoming stretch.
RValue& SetTileMode(QZObjectBase* self, QZObjectBase*, RValue& r, int, RValue** args) {
  CNineSliceData* settings = Self(self);
  const int index = IndexOf(args[1]);
  if (index != ARRAY_INDEX_NO_INDEX) {
    if (!ModeIndexOk(index)) return r;
    settings->m_tileMode[index] = INT32_RValue(args[0]);
    settings->m_cache.m_dirty = true;
    return r;
  }
  const RValue* value = args[0];
  // A value that is not a non-null array is ignored without an error.
  if (RValue_Kind(value) != VALUE_ARRAY || value->pRefArray == nullptr) return r;
  const RefDynamicArrayOfRValue* array = value->pRefArray;
  // Arrays longer than five are accepted, and only their first five elements are read.
  if (array->m_length < NINESLICE_REGIONS) {
    QZError("Array passed to tilemode property is too small - should have %d elements",
            static_cast<int>(NINESLICE_REGIONS));
    return r;
  }
  if (array->m_pArray == nullptr) {
    QZError("Invalid array passed to tilemode property");
    return r;
  }
  for (int i = 0; i < NINESLICE_REGIONS; ++i) {
    int32_t mode = INT32_RValue(&array->m_pArray[i]);
    // A mode below 0 or above 4, for example 7, is reported on the console and stored as stretch.
    if (mode < NINESLICE_STRETCH || mode > NINESLICE_HIDE) {
      dbg_csol->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                       mode);
      mode = NINESLICE_STRETCH;
    }
    settings->m_tileMode[i] = mode;
  }
  // The cache is marked dirty once, after all five modes are written.
  settings->m_cache.m_dirty = true;
  return r;
}

// The names and accessors of the six script properties, given to the shared prototype by the
// constructor.
PropListEntry g_nineSliceProps[] = {
    {"left", GetGuide<&CNineSliceData::m_left>, SetGuide<&CNineSliceData::m_left>},
    {"top", GetGuide<&CNineSliceData::m_top>, SetGuide<&CNineSliceData::m_top>},
    {"right", GetGuide<&CNineSliceData::m_right>, SetGuide<&CNineSliceData::m_right>},
    {"bottom", GetGuide<&CNineSliceData::m_bottom>, SetGuide<&CNineSliceData::m_bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

}  // namespace

// ---- CNineSliceCacheData -----------------------------------------------------------------------

CNineSliceCacheData::~CNineSliceCacheData() {
  // Both arrays are freed only here; Reset keeps them for the next layout.
  MemoryManager::Free(m_pPositions);
  MemoryManager::Free(m_pUVs);
}

void CNineSliceCacheData::Reset(float width, float height, int spriteIndex, int frame) {
  m_width = width;
  m_height = height;
  m_spriteIndex = spriteIndex;
  m_frame = frame;
  // The count drops to zero while the capacity stays, so rebuilding a layout of similar size
  // reallocates nothing.
  m_count = 0;
  m_dirty = false;
}

bool CNineSliceCacheData::AddVert(float x, float y, float u, float v) {
  // Capacity doubles from one (1, 2, 4, ...), so a full cache of 4 vertices grows to 8, which is
  // 64 bytes in each array.
  if (m_count == m_capacity) {
    // Once the capacity has reached kMaxVerts, the vertex is dropped and false returned with the
    // arrays unchanged.
    if (m_capacity >= kMaxVerts) return false;
    const int32_t grown = m_capacity == 0 ? 1 : m_capacity * 2;
    const size_t bytes = static_cast<size_t>(grown) * 2 * sizeof(float);
    // Both arrays are resized to the same vertex count, so position pair i and UV pair i stay
    // matched.
    m_pPositions = static_cast<float*>(MemoryManager::ReAlloc(m_pPositions, bytes, __FILE__, __LINE__, false));
    m_pUVs = static_cast<float*>(MemoryManager::ReAlloc(m_pUVs, bytes, __FILE__, __LINE__, false));
    m_capacity = grown;
  }
  float* p = m_pPositions + 2 * m_count;
  float* t = m_pUVs + 2 * m_count;
  p[0] = x;
  p[1] = y;
  t[0] = u;
  t[1] = v;
  ++m_count;
  return true;
}

// ---- CNineSliceData ----------------------------------------------------------------------------

CNineSliceData::CNineSliceData() : QZObjectBase(0, kValueUnset) {
  // Registers the object with the collector; the destructor's GC_ReleaseSlot undoes this.
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_NINESLICE;
  JS_SharedPrototypeObjectConstructor(this, &g_nineSlicePrototype, "NineSlice", "NineSlicePrototype",
                                      g_nineSliceProps, static_cast<int>(sizeof g_nineSliceProps / sizeof g_nineSliceProps[0]));
}

CNineSliceData::~CNineSliceData() { GC_ReleaseSlot(this); }

void CNineSliceData::Free(bool keepMap) {
  // Frees the object's variables, then the object itself; the cache arrays go with the cache
  // member's destructor.
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void CNineSliceData::ThreadFree(bool keepMap, GCContext* context) {
  // As Free, but with the collector's context passed to FreeVars.
  FreeVars(this, keepMap, context);
  delete this;
}

void CNineSliceData::LoadFromBlock(const uint8_t* block) {
  int32_t words[10];
  // The block is copied into an aligned local array, so it needs no particular alignment.
  std::memcpy(words, block, sizeof words);
  m_left = words[0];
  m_top = words[1];
  m_right = words[2];
  m_bottom = words[3];
  // Any nonzero word enables slicing.
  m_enabled = words[4] != 0;
  // Tile modes are taken as stored, without the range check of the tilemode setter.
  std::memcpy(m_tileMode, words + 5, sizeof m_tileMode);
  // New guides and modes invalidate any triangles already cached.
  m_cache.m_dirty = true;
}

CNineSliceData* CNineSliceData::Copy() const {
  // The cache is not copied; the new object's cache starts empty and dirty.
  auto* copy = new CNineSliceData();
  copy->m_left = m_left;
  copy->m_top = m_top;
  copy->m_right = m_right;
  copy->m_bottom = m_bottom;
  copy->m_enabled = m_enabled;
  std::memcpy(copy->m_tileMode, m_tileMode, sizeof m_tileMode);
  return copy;
}

bool CNineSliceData::AllStretch() const {
  // True only when all five slots are stretch.
  for (int32_t mode : m_tileMode)
    if (mode != NINESLICE_STRETCH) return false;
  return true;
}
