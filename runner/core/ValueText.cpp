// The text form of every value (STRING_RValue): numbers, strings (quoted inside arrays and
// structs), arrays with their elements, structs through their "toString" method, pointers.
// Arrays and structs met again on the current path print a recursion warning instead of looping.
// Main thread only: the nesting state is per process.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectProperties.h"
#include "core/ScriptCall.h"
#include "core/MemoryManager.h"
#include "core/NumberText.h"
#include "core/ValueConversion.h"

int g_stringCountStackPointer = 0;
int g_incQuotesSTRING_RValue = 0;
void** g_stringVisitedList = nullptr;
int g_stringVisitedCurrent = 0;
int g_stringVisitedSize = 0;

namespace {

// Appends len bytes of text, growing the buffer to the larger of twice its capacity and
// used + len + 2 when it does not fit.
void Append(char** pos, char** buf, int* capacity, const char* text, int len) {
  int used = *buf != nullptr ? static_cast<int>(*pos - *buf) : 0;
  if (used + len + 1 > *capacity) {
    int newCapacity = *capacity * 2;
    if (newCapacity < used + len + 2) newCapacity = used + len + 2;
    char* grown = static_cast<char*>(
        MemoryManager::ReAlloc(*buf, static_cast<size_t>(newCapacity), __FILE__, __LINE__, false));
    if (grown == nullptr) return;  // the allocation failure has been reported
    *buf = grown;
    *capacity = newCapacity;
    *pos = grown + used;
  }
  memcpy(*pos, text, static_cast<size_t>(len));
  *pos += len;
  **pos = '\0';
}

void Append(char** pos, char** buf, int* capacity, const char* text) {
  Append(pos, buf, capacity, text, static_cast<int>(strlen(text)));
}

// ---- Visited list: the arrays and structs on the current path, sorted by address ----------

// The first position whose entry is not below p.
int VisitedLowerBound(const void* p) {
  int lo = 0;
  int hi = g_stringVisitedCurrent;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (reinterpret_cast<uintptr_t>(g_stringVisitedList[mid]) < reinterpret_cast<uintptr_t>(p))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

bool STRING_HasBeenVisited(void* p) {
  int i = VisitedLowerBound(p);
  return i < g_stringVisitedCurrent && g_stringVisitedList[i] == p;
}

int STRING_AddVisited(void* p) {
  if (g_stringVisitedCurrent == g_stringVisitedSize) {
    int newSize = g_stringVisitedSize == 0 ? 10 : g_stringVisitedSize + g_stringVisitedSize / 2;
    void** grown = static_cast<void**>(MemoryManager::ReAlloc(
        g_stringVisitedList, sizeof(void*) * static_cast<size_t>(newSize), __FILE__, __LINE__, false));
    if (grown == nullptr) return -1;
    g_stringVisitedList = grown;
    g_stringVisitedSize = newSize;
  }
  int i = VisitedLowerBound(p);
  memmove(&g_stringVisitedList[i + 1], &g_stringVisitedList[i],
          sizeof(void*) * static_cast<size_t>(g_stringVisitedCurrent - i));
  g_stringVisitedList[i] = p;
  ++g_stringVisitedCurrent;
  return i;
}

bool STRING_NestingTooDeep() {
  if (g_stringVisitedCurrent < kMaxValueNesting) return false;
  QZError("Value nested more than %d levels deep cannot be written", kMaxValueNesting);
  return true;
}

void STRING_RemoveVisited(void* p, int i) {
  if (i < 0 || i >= g_stringVisitedCurrent || g_stringVisitedList[i] != p) {
    dbg_csol->Output("This should not happen\n");
    i = VisitedLowerBound(p);
    if (i >= g_stringVisitedCurrent || g_stringVisitedList[i] != p) return;
  }
  memmove(&g_stringVisitedList[i], &g_stringVisitedList[i + 1],
          sizeof(void*) * static_cast<size_t>(g_stringVisitedCurrent - i - 1));
  --g_stringVisitedCurrent;
}

namespace {

// Keeps the nesting depth and quote depth right also when a runtime error unwinds through a
// rendering.
struct NestingScope {
  int quotes;
  NestingScope() : quotes(g_incQuotesSTRING_RValue) {
    if (g_stringCountStackPointer == 0) {
      g_stringVisitedCurrent = 0;
      g_incQuotesSTRING_RValue = 0;
      quotes = 0;
    }
    ++g_stringCountStackPointer;
  }
  ~NestingScope() {
    --g_stringCountStackPointer;
    g_incQuotesSTRING_RValue = quotes;
  }
};

void AppendReal(char** pos, char** buf, int* capacity, double d) {
  if (std::isnan(d)) {
    Append(pos, buf, capacity, "NaN");
    return;
  }
  if (std::isinf(d)) {
    Append(pos, buf, capacity, d < 0 ? "-inf" : "inf");
    return;
  }
  char text[340];
  char* end;
  // Whole numbers within the int64 range print as integers (-0 as 0), the rest with two decimals.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
      static_cast<double>(static_cast<int64_t>(d)) == d)
    end = Number_FormatInt64(text, static_cast<int64_t>(d));
  else
    end = Number_FormatFixed2(text, d);
  Append(pos, buf, capacity, text, static_cast<int>(end - text));
}

void AppendArray(char** pos, char** buf, int* capacity, RefDynamicArrayOfRValue* array) {
  ++g_incQuotesSTRING_RValue;
  if (array == nullptr || STRING_HasBeenVisited(array)) {
    Append(pos, buf, capacity, "\"Warning: recursive array found\"");
  } else if (!STRING_NestingTooDeep()) {
    int at = STRING_AddVisited(array);
    Append(pos, buf, capacity, "[ ");
    for (int i = 0; i < array->m_length; ++i) {
      if (i > 0) Append(pos, buf, capacity, ",");
      // The element buffer may move if rendering runs script code; read it afresh each time.
      STRING_RValue(pos, buf, capacity, &array->m_pArray[i]);
    }
    Append(pos, buf, capacity, " ]");
    STRING_RemoveVisited(array, at);
  }
  --g_incQuotesSTRING_RValue;
}

// Calls the object's "toString" method (found along its prototype chain) with no arguments; out
// receives its result. False when the object has no callable "toString".
bool Object_CallToString(QZObjectBase* obj, RValue* out) {
  RValue method;
  method.v64 = 0;
  method.flags = 0;
  method.kind = VALUE_UNSET;
  JS_GetProperty(obj, &method, "toString");  // a plain copy of the cell: no reference to give back
  if (!JS_IsCallable(&method)) return false;
  // The method's own renderings start outside any quoting; the visited list stays, so a
  // "toString" that prints its own object meets the recursion warning instead of looping.
  const int quotes = g_incQuotesSTRING_RValue;
  g_incQuotesSTRING_RValue = 0;
  struct RestoreQuotes {
    int q;
    ~RestoreQuotes() { g_incQuotesSTRING_RValue = q; }
  } restore{quotes};
  return Call_RValue(reinterpret_cast<CInstance*>(obj), *out, &method, 0, nullptr) == 0;
}

void AppendObject(char** pos, char** buf, int* capacity, QZObjectBase* obj) {
  if (obj == nullptr) {
    Append(pos, buf, capacity, "null");
    return;
  }
  ++g_incQuotesSTRING_RValue;
  if (STRING_HasBeenVisited(obj)) {
    Append(pos, buf, capacity, "\"Warning: recursive struct found\"");
  } else if (!STRING_NestingTooDeep()) {
    int at = STRING_AddVisited(obj);
    RValue text;
    RValue_SetUndefined(&text);
    if (Object_CallToString(obj, &text)) {
      const char* t = RValue_GetText(&text);
      if (t != nullptr) Append(pos, buf, capacity, t);
    }
    FREE_RValue(&text);
    STRING_RemoveVisited(obj, at);
  }
  --g_incQuotesSTRING_RValue;
}

void AppendValue(char** pos, char** buf, int* capacity, const RValue* v) {
  char text[32];
  switch (v->kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
      AppendReal(pos, buf, capacity, v->val);
      break;
    case VALUE_STRING: {
      const char* t = RValue_GetText(v);
      if (t == nullptr) break;
      if (g_incQuotesSTRING_RValue > 0) {
        Append(pos, buf, capacity, "\"", 1);
        Append(pos, buf, capacity, t, v->pRefString->m_size);
        Append(pos, buf, capacity, "\"", 1);
      } else {
        Append(pos, buf, capacity, t, v->pRefString->m_size);
      }
      break;
    }
    case VALUE_ARRAY:
      AppendArray(pos, buf, capacity, v->pRefArray);
      break;
    case VALUE_PTR:
      if (v->ptr == nullptr) {
        Append(pos, buf, capacity, "null");
      } else {
        snprintf(text, sizeof text, "%p", v->ptr);
        Append(pos, buf, capacity, text);
      }
      break;
    case VALUE_UNDEFINED:
      Append(pos, buf, capacity, "undefined");
      break;
    case VALUE_OBJECT:
      AppendObject(pos, buf, capacity, v->pObj);
      break;
    case VALUE_INT32:
      Append(pos, buf, capacity, text, static_cast<int>(Number_FormatInt64(text, v->v32) - text));
      break;
    case VALUE_INT64:
      Append(pos, buf, capacity, text, static_cast<int>(Number_FormatInt64(text, v->v64) - text));
      break;
    case VALUE_BOOL:
      Append(pos, buf, capacity, v->val == 0.0 ? "0" : "1", 1);
      break;
    case VALUE_UNSET:
      QZError("STRING argument is unset");
      break;
    default:
      break;
  }
}

}  // namespace

void STRING_RValue(char** pos, char** buf, int* capacity, const RValue* v) {
  NestingScope nesting;
  try {
    AppendValue(pos, buf, capacity, v);
  } catch (...) {
    // A runtime error (a "toString" that raised one, a value nested too deep) unwinds through the
    // rendering: the text buffer goes with it, so that no caller has to guard it.
    MemoryManager::Free(*buf);
    *buf = nullptr;
    *pos = nullptr;
    *capacity = 0;
    throw;
  }
}
