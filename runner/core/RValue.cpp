// The value record's out-of-line operations: the string holder, string creation, the release
// and counted copy of the collected kinds, kind names and the shared text and memory helpers.
#include "core/RValue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Array.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/MemoryManager.h"
#include "core/ScriptObject.h"
#include "core/VariableNames.h"

namespace {
// The source file the compiled code's allocations are tagged with.
constexpr const char* kCodeMainFile = "Files/Code/Code_Main";
}  // namespace

// Starts a cache line: both threads read it for every string they release, and a main-thread
// global written in the same line would take the line away from the collector thread each time.
alignas(64) std::atomic<int32_t> g_RefStringSharers{0};

RValueOwnedPtr::~RValueOwnedPtr() = default;

// ---- Memory entries ------------------------------------------------------------------------

void* QZAlloc(int n) {
  return n > 0 ? MemoryManager::Alloc(static_cast<size_t>(n), kCodeMainFile, __LINE__, false) : nullptr;
}

void* QZRealloc(void* p, int n) {
  return MemoryManager::ReAlloc(p, n > 0 ? static_cast<size_t>(n) : 0, kCodeMainFile, __LINE__, false);
}

void QZFree(const void* p) { MemoryManager::Free(p); }

char* QZStrDup(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  memLogPushContext("string copy");
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, kCodeMainFile, __LINE__, false));
  memLogPopContext();
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

void QZStrFree(const char* text) { QZFree(text); }

// ---- String holder -----------------------------------------------------------------------

#ifndef NDEBUG
void RefString_TouchedFromForbiddenThread() {
  QZInternalCheckFailed("a string value touched from a thread that must not touch strings (core/Thread.h)", __FILE__,
                        __LINE__);
}
#endif

_RefThing<const char*>::_RefThing(const char* text) : m_thing(nullptr), m_refCount(1), m_size(0) {
  QZ_CHECK_STRING_THREAD();
  if (text != nullptr) {
    m_size = static_cast<int32_t>(strlen(text));
    m_thing = QZStrDup(text);
  }
}

_RefThing<const char*>::_RefThing(char* ownedText, int32_t length)
    : m_thing(ownedText), m_refCount(1), m_size(ownedText != nullptr ? length : 0) {
  QZ_CHECK_STRING_THREAD();
}

namespace {

// A memory-manager block of bytes for a holder. The pools' per-thread caches make this cheap on
// either thread: the collector thread's releases reach the main thread's next allocations through
// the pools without a lock per block.
void* AllocHolderBlock(size_t bytes) {
  void* p = MemoryManager::Alloc(bytes, __FILE__, __LINE__, false);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every holder block is requested one byte larger than needed: the address right after a holder
// then always lies inside its own block, so HasInlineText never mistakes a separately allocated
// text that happens to follow the holder in a pool for an inline one.
void* _RefThing<const char*>::operator new(size_t size) { return AllocHolderBlock(size + 1); }

void _RefThing<const char*>::operator delete(void* p) { MemoryManager::Free(p); }

_RefThing<const char*>* _RefThing<const char*>::Make(const char* text) {
  if (text == nullptr) return new RefString(nullptr);
  size_t length = strlen(text);
  // One block for holder and text: one allocation and one release instead of two each.
  void* block = AllocHolderBlock(sizeof(RefString) + length + 2);
  char* inlineText = static_cast<char*>(block) + sizeof(RefString);
  memcpy(inlineText, text, length + 1);
  return new (block) RefString(inlineText, static_cast<int32_t>(length));
}

_RefThing<const char*>::~_RefThing() {
  if (!HasInlineText()) QZFree(m_thing);
  m_thing = nullptr;
  m_size = 0;
}

// Reached only by the dec() that dropped the count to 0: its acquire (or the main thread owning
// every count outside a sharing window) orders the other holders' last uses before the delete.
void _RefThing<const char*>::destroy() {
  // The block goes back whole; the fields are not cleared, which would only write a dead line.
  if (!HasInlineText()) QZFree(m_thing);
  MemoryManager::Free(this);
}

// ---- Release and counted copy of the collected kinds ------------------------------------------

void FREE_RValue__Pre_Slow(RValue* v) {
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_ARRAY:
      if (v->pRefArray != nullptr) {
        Array_DecRef(v->pRefArray);
        Array_SetOwner(v->pRefArray);
      }
      break;
    case VALUE_PTR:
      if ((v->flags & RVALUE_FLAG_OWNED_PTR) != 0 && v->pOwned != nullptr) {
        RValueOwnedPtr* owned = v->pOwned;
        v->pOwned = nullptr;
        delete owned;
      }
      break;
    default:
      break;
  }
}

void COPY_RValue_do__Post_Collected(RValue* dst, const RValue* src) {
  dst->v64 = src->v64;
  switch (src->kind & MASK_KIND_RVALUE) {
    case VALUE_ARRAY:
      if (src->pRefArray != nullptr) {
        Array_IncRef(src->pRefArray);
        Array_SetOwner(src->pRefArray);
        DeterminePotentialRoot(GetContextStackTop(), src->pRefArray);
      }
      break;
    case VALUE_OBJECT:
      if (src->pObj != nullptr) DeterminePotentialRoot(GetContextStackTop(), src->pObj);
      break;
    default:
      break;
  }
}

// ---- Strings -----------------------------------------------------------------------------

void QZSetString(RValue* v, const char* text) {
  v->pRefString = RefString::Make(text);
  v->kind = VALUE_STRING;
}

void QZSetString(RValue* v, RefString* holder) {
  if (holder != nullptr) holder->inc();
  v->pRefString = holder;
  v->kind = VALUE_STRING;
}

void QZCreateString(RValue* v, const char* text) {
  FREE_RValue__Pre(v);
  v->flags = 0;
  QZSetString(v, text);
}

void QZCreateString(RValue* v, RefString* holder) {
  // Take the new reference first: the holder may be the one v is about to drop.
  if (holder != nullptr) holder->inc();
  FREE_RValue__Pre(v);
  v->pRefString = holder;
  v->flags = 0;
  v->kind = VALUE_STRING;
}

void QZCreateStringTakeOwnership(RValue* v, char* ownedText, int32_t length) {
  FREE_RValue__Pre(v);
  v->pRefString = new RefString(ownedText, length);
  v->flags = 0;
  v->kind = VALUE_STRING;
}

void QZSetInstance(RValue* v) {
  v->pObj = QZObjectBase::Alloc(g_nInstanceVariables, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  v->kind = VALUE_OBJECT;
}

void QZSetScriptRef(RValue* v) {
  v->pObj = new CScriptRef(g_nInstanceVariables, VALUE_UNSET);
  v->kind = VALUE_OBJECT;
}

// ---- Kind names --------------------------------------------------------------------------

const char* KindName(uint32_t kind) {
  switch (kind & MASK_KIND_RVALUE) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
  }
}

const char* KindName(const RValue* v) {
  // A callable object (a function object) is a method.
  if ((v->kind & MASK_KIND_RVALUE) == VALUE_OBJECT && v->pObj != nullptr &&
      v->pObj->m_kind == OBJECT_KIND_SCRIPTREF)
    return "method";
  return KindName(v->kind);
}

// ---- Text helpers ------------------------------------------------------------------------

char* QZKQL_AddString(const char* a, const char* b) {
  if (a == nullptr) return QZStrDup(b);
  if (b == nullptr) return QZStrDup(a);
  size_t la = strlen(a);
  size_t lb = strlen(b);
  char* out = static_cast<char*>(MemoryManager::Alloc(la + lb + 1, kCodeMainFile, __LINE__, false));
  if (out == nullptr) return nullptr;
  memcpy(out, a, la);
  memcpy(out + la, b, lb + 1);
  return out;
}

int QZstrnlen(const char* p, int max) {
  for (int i = 0; i < max; ++i)
    if (p[i] == '\0') return i;
  return max;
}

char* qzitoa(int value, char* out, int radix) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (radix < 2 || radix > 36) {
    out[0] = '\0';
    return out;
  }
  // Like the C library's itoa: a minus sign only in radix 10; other radixes show the bits.
  bool negative = radix == 10 && value < 0;
  uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char tmp[40];
  int n = 0;
  do {
    tmp[n++] = kDigits[u % static_cast<uint32_t>(radix)];
    u /= static_cast<uint32_t>(radix);
  } while (u != 0);
  char* p = out;
  if (negative) *p++ = '-';
  while (n > 0) *p++ = tmp[--n];
  *p = '\0';
  return out;
}
