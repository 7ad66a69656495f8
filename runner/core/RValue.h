// The tagged value every script datum lives in, and the reference-counted string holder that
// string values point at.
//
// Layout (16 bytes): an 8-byte payload (double, int32 in the first 4 bytes, int64 or pointer),
// a 32-bit flags word and a 32-bit kind word (the kind is its low 24 bits). Exactly three kinds
// hold a reference that copying must take and overwriting must give back: strings (a counted
// _RefThing<const char*>), arrays (a counted RefDynamicArrayOfRValue) and objects (a collected
// QZObjectBase, reached through the write barrier). Every other kind is plain bytes, so copying
// or clearing one costs a single bit test.
//
// Threads: values are read and written on the main thread. The collector's thread may release
// string holders of the objects it frees, so holder counts are atomic (see g_RefStringSharers).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class RefDynamicArrayOfRValue;
class QZObjectBase;
struct RValue;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,
};

// Readers take the kind word masked with this.
constexpr uint32_t MASK_KIND_RVALUE = 0x00FFFFFF;
// Bit (kind mod 32) of this mask is set for the three reference kinds: string, array, object.
constexpr uint32_t KIND_MASK_REFERENCE = (1u << VALUE_STRING) | (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT);
// Reference kinds plus VALUE_PTR, which may own its pointee (flag below): the kinds a release
// must look at. Everything else is released by doing nothing.
constexpr uint32_t KIND_MASK_RELEASE = KIND_MASK_REFERENCE | (1u << VALUE_PTR);

// Flags word. On a VALUE_PTR value: the value owns its pointee and destroys it on release.
constexpr uint32_t RVALUE_FLAG_OWNED_PTR = 0x8;
// On a property cell (script objects): enumerable, configurable, writable.
constexpr uint32_t RVALUE_FLAG_ENUMERABLE = 0x1;
constexpr uint32_t RVALUE_FLAG_CONFIGURABLE = 0x2;
constexpr uint32_t RVALUE_FLAG_WRITABLE = 0x4;

inline bool RValue_IsRefKind(uint32_t kind) { return ((1u << (kind & 31)) & KIND_MASK_REFERENCE) != 0; }
inline bool RValue_NeedsRelease(uint32_t kind) { return ((1u << (kind & 31)) & KIND_MASK_RELEASE) != 0; }

// Base of the objects an owned VALUE_PTR may point at: releasing the value runs the virtual
// deleting destructor.
class RValueOwnedPtr {
 public:
  virtual ~RValueOwnedPtr();
};

template <typename T>
class _RefThing;

// How many threads besides the main thread may copy or release string values right now (the
// collector's thread while it frees a batch). While it is 0 only the main thread touches holder
// counts, and it updates them with plain loads and stores; otherwise every update is an atomic
// read-modify-write. A locked instruction costs several nanoseconds, more than the rest of a
// string copy, so the locked form is used only while it is needed.
//
// Contract: the main thread calls RefString_BeginSharing() before it hands another thread work
// that may copy or release strings (before publishing the hand-over), and RefString_EndSharing()
// after it has seen that work finish (with an acquire load of the thread's completion signal).
// A thread other than the main thread must never touch string values outside such a window.
extern std::atomic<int32_t> g_RefStringSharers;
#ifndef NDEBUG
// Debug builds: set on threads that must not touch string values (core/Thread.h).
extern thread_local bool t_stringsForbidden;
[[noreturn]] void RefString_TouchedFromForbiddenThread();
#define QZ_CHECK_STRING_THREAD() \
  do {                           \
    if (t_stringsForbidden) RefString_TouchedFromForbiddenThread(); \
  } while (0)
#else
#define QZ_CHECK_STRING_THREAD() \
  do {                           \
  } while (0)
#endif
inline void RefString_BeginSharing() { g_RefStringSharers.fetch_add(1, std::memory_order_seq_cst); }
inline void RefString_EndSharing() { g_RefStringSharers.fetch_sub(1, std::memory_order_seq_cst); }

// Immutable, shared, reference-counted UTF-8 text. The text never changes after construction;
// a value whose string changes gets another holder. A holder is deleted only by the dec() that
// drops its count to 0. The count is atomic: see g_RefStringSharers for when updates are locked.
template <>
class _RefThing<const char*> {
 public:
  const char* m_thing;               // NUL-terminated text in memory-manager storage, or null
  std::atomic<int32_t> m_refCount;   // values (and other holders) sharing this holder
  int32_t m_size;                    // byte length of the text without the NUL (0 for null)

  // Copies the text (null gives a null text of length 0); the count starts at 1.
  explicit _RefThing(const char* text);
  // Takes ownership of a memory-manager text of the given length without copying it.
  _RefThing(char* ownedText, int32_t length);
  ~_RefThing();

  _RefThing(const _RefThing&) = delete;
  _RefThing& operator=(const _RefThing&) = delete;

  // Holders live in memory-manager storage. Make(text) puts the holder and a copy of the text in
  // one block (the text right after the holder), which the holder's release frees as a whole.
  static void* operator new(size_t size);
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* p);
  static _RefThing* Make(const char* text);

  const char* get() const { return m_thing; }
  // True when the text sits in the holder's own block (made by Make).
  bool HasInlineText() const { return m_thing == reinterpret_cast<const char*>(this + 1); }
  int size() const { return m_size; }
  void inc() {
    QZ_CHECK_STRING_THREAD();
    if (g_RefStringSharers.load(std::memory_order_relaxed) == 0)
      m_refCount.store(m_refCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
      m_refCount.fetch_add(1, std::memory_order_relaxed);
  }
  // Drops one reference; the last one frees the text and deletes the holder.
  void dec() {
    QZ_CHECK_STRING_THREAD();
    int32_t left;
    if (g_RefStringSharers.load(std::memory_order_relaxed) == 0) {
      left = m_refCount.load(std::memory_order_relaxed) - 1;
      m_refCount.store(left, std::memory_order_relaxed);
    } else {
      left = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    if (left == 0) destroy();
  }
  // The collector thread's drop of a dead value's reference, while counts are shared. When it is
  // the last reference, nothing else can reach the holder any more, so it is freed without
  // writing the count: no locked instruction, and the holder's line is left where it is.
  void decDead() {
    if (m_refCount.load(std::memory_order_acquire) == 1)
      destroy();
    else
      dec();
  }

 private:
  void destroy();
};

using RefString = _RefThing<const char*>;

class IBuffer;

struct RValue {
  // The value record of a saved game: the kind word, then a payload by kind (reals and bools a
  // double, strings their text, arrays a length and each element, pointers and int64 the 64-bit
  // payload, int32 its number; every other kind nothing). Reading expects a value holding no
  // reference and is false, with the value left valid (undefined or a partly read array), when
  // the buffer ends first. Defined with the buffers (data/ValueSerialise.cpp).
  void Serialise(IBuffer* buffer) const;
  bool DeSerialise(IBuffer* buffer);

  union {
    double val;
    int32_t v32;
    int64_t v64;
    void* ptr;
    RefString* pRefString;
    RefDynamicArrayOfRValue* pRefArray;
    QZObjectBase* pObj;
    RValueOwnedPtr* pOwned;
  };
  uint32_t flags;
  uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is a 16-byte record");

inline uint32_t RValue_Kind(const RValue* v) { return v->kind & MASK_KIND_RVALUE; }

// ---- Copy, assignment and release -------------------------------------------------------

// Out-of-line parts of the release and the counted copy for the collected kinds (arrays, objects)
// and owned pointers.
void FREE_RValue__Pre_Slow(RValue* v);
void COPY_RValue_do__Post_Collected(RValue* dst, const RValue* src);

// Releases the payload of a reference kind (string: drop the holder and null the payload; array:
// drop its count and give it an owner; owned ptr: destroy the pointee). The kind word is left
// as is: the caller overwrites the value next.
inline void FREE_RValue__Pre(RValue* v) {
  if (!RValue_NeedsRelease(v->kind)) return;
  if ((v->kind & 31) == VALUE_STRING) {
    RefString* s = v->pRefString;
    if (s != nullptr) s->dec();
    v->pRefString = nullptr;
    return;
  }
  FREE_RValue__Pre_Slow(v);
}

// The counted copy of a reference kind: dst's flags and kind are already set from src.
inline void COPY_RValue_do__Post(RValue* dst, const RValue* src) {
  if ((src->kind & 31) == VALUE_STRING) {
    RefString* s = src->pRefString;
    dst->pRefString = s;
    if (s != nullptr) s->inc();
    return;
  }
  COPY_RValue_do__Post_Collected(dst, src);
}

// The copy into a cell that holds nothing to release (fresh, or released already): flags, kind
// (marks included) and payload, counted for the reference kinds. A copy of an owned pointer is a
// plain pointer: ownership stays with the source, so the pointee is destroyed exactly once.
inline void COPY_RValue_NoRelease(RValue* dst, const RValue* src) {
  dst->flags = src->flags;
  dst->kind = src->kind;
  if (RValue_IsRefKind(src->kind)) {
    COPY_RValue_do__Post(dst, src);
  } else {
    dst->v64 = src->v64;
    if ((src->kind & MASK_KIND_RVALUE) == VALUE_PTR) dst->flags &= ~RVALUE_FLAG_OWNED_PTR;
  }
}

// Assignment: releases what dst holds, then copies src as COPY_RValue_NoRelease. Assigning a
// value to itself changes nothing.
inline void COPY_RValue(RValue* dst, const RValue* src) {
  if (dst == src) return;
  if (RValue_NeedsRelease(dst->kind)) FREE_RValue__Pre(dst);
  COPY_RValue_NoRelease(dst, src);
}

// A cell that holds nothing to release (fresh, or released already) becomes undefined (payload 0,
// flags 0), unset, or a real. Nothing is released: use FREE_RValue on a cell that may hold a reference.
inline void RValue_SetUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}
inline void RValue_SetUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}
// The same for a real (flags 0).
inline void RValue_SetReal(RValue* v, double d) {
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}

// Releases for good: the value gives up what it holds and becomes undefined (payload 0, flags 0).
inline void FREE_RValue(RValue* v) {
  FREE_RValue__Pre(v);
  RValue_SetUndefined(v);
}

// ---- Strings -----------------------------------------------------------------------------

// v (released first when it holds a reference kind) becomes a string with flags 0 and a new
// holder made from text (null text gives a holder with a null text).
void QZCreateString(RValue* v, const char* text);
// Shares an existing holder (its count rises by one); null holder gives a string with no holder.
void QZCreateString(RValue* v, RefString* holder);
// As QZCreateString, for cells known to hold no reference: no release, flags untouched.
void QZSetString(RValue* v, const char* text);
void QZSetString(RValue* v, RefString* holder);
// v becomes a string that takes over a memory-manager text of the given length (no copy).
void QZCreateStringTakeOwnership(RValue* v, char* ownedText, int32_t length);

// The text of a string value; null for other kinds and for a string with no holder.
inline const char* RValue_GetText(const RValue* v) {
  if ((v->kind & MASK_KIND_RVALUE) != VALUE_STRING || v->pRefString == nullptr) return nullptr;
  return v->pRefString->m_thing;
}

// v becomes a new plain struct / function object with one slot per instance variable. The old
// payload is not released.
void QZSetInstance(RValue* v);
void QZSetScriptRef(RValue* v);

// The type name of the value's kind ("number", "string", ..., "method" or "struct" for objects,
// "unknown" for unset and unknown kinds).
const char* KindName(const RValue* v);
// The type name of a kind number ("struct" for objects).
const char* KindName(uint32_t kind);

// ---- Text and memory helpers -------------------------------------------------------------

// New memory-manager text holding a then b; one null gives a copy of the other, both null give
// null. The caller frees the result (QZFree).
char* QZKQL_AddString(const char* a, const char* b);
// Memory-manager copy of a text (null gives null); QZStrFree frees it.
char* QZStrDup(const char* text);
void QZStrFree(const char* text);
// Position of the first NUL among the first max bytes, else max.
int QZstrnlen(const char* p, int max);
// Memory-manager allocation tagged with the compiled code's source; QZAlloc does not zero.
void* QZAlloc(int n);
void* QZRealloc(void* p, int n);
void QZFree(const void* p);
// The integer's text in the given radix (2 to 36); returns out.
char* qzitoa(int value, char* out, int radix);

// ---- Text nursery ------------------------------------------------------------------------
// Bytes for texts that live until the start of the next frame. Texts handed out stay valid until
// NurseryReset, also when the nursery grows (the old area is kept until the reset).

extern char* g_pStringNursery;
extern char* g_pCurrStringNursery;
extern int g_nStringNurserySize;

void* NurseryAlloc(int n);
void NurseryReset();
void NurseryCheck();
