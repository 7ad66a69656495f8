// Native library functions: the slot table, the library search, definitions and calls; see
// ExtensionDLL.h. Plain functions are called through prototypes chosen from the argument count,
// the per-argument kinds and the result kind (x86-64 System V: doubles in XMM registers, texts in
// general registers, so the prototype must match exactly).
#include "platform/ExtensionDLL.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/Function_DataStructures.h"
#include "data/IniFile.h"
#include "data/LoadSave.h"
#include "platform/ExtensionLibrary.h"
#include "run/CommandLine.h"

int function_number = 0;

namespace {

// function_loaded: the records in slot order; the capacity grows by 5.
DLL_RFunction** g_functionLoaded = nullptr;
int g_functionCapacity = 0;

constexpr char kNativeMangling[] = "_Z%zu%sR6RValueP9CInstanceS2_iPS_";
constexpr int kPathSize = 1024;

using NativeFunction = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
using RegisterFunction = void (*)(void*, void*, void*, void*);

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

// The last record with exactly this path and name, or -1.
int FindRecord(const char* path, const char* name) {
  for (int i = function_number - 1; i >= 0; --i) {
    const DLL_RFunction* f = g_functionLoaded[i];
    if (std::strcmp(f->m_pPath, path) == 0 && std::strcmp(f->m_pName, name) == 0) return i;
  }
  return -1;
}

// The path a library name stands for: the save area's copy, the bundle's, or beside the executable.
bool ResolvePath(const char* name, char* path, int size) {
  char mapped[LOADSAVE_NAME_MAX];
  if (LoadSave::SaveFileExists(name)) {
    LoadSave::_GetSaveFileName(mapped, sizeof mapped, name);
  } else if (LoadSave::BundleFileExists(name)) {
    LoadSave::_GetBundleFileName(mapped, sizeof mapped, name);
  } else {
    std::snprintf(mapped, sizeof mapped, "@loader_path/%s", name);
  }
  int n = std::snprintf(path, static_cast<size_t>(size), "%s", mapped);
  return n >= 0 && n < size;
}

// Calls fn with the name as given, then, when it has an extension, with "<base>.so" and
// "lib<base>.so" (the prefix goes on the file, not on a folder in the name), until fn is true.
template <typename F>
bool ForEachVariant(const char* name, F fn) {
  if (fn(name)) return true;
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  char base[kPathSize], variant[kPathSize + 8];
  std::snprintf(base, sizeof base, "%.*s", static_cast<int>(dot - name), name);
  const char* slash = std::strrchr(base, '/');
  const int folder = slash != nullptr ? static_cast<int>(slash - base + 1) : 0;
  std::snprintf(variant, sizeof variant, "%s.so", base);
  if (fn(variant)) return true;
  std::snprintf(variant, sizeof variant, "%.*slib%s.so", folder, base, base + folder);
  return fn(variant);
}

// The first variant of the name that opens, or null. Every failed attempt has written its own
// console line.
void* LoadWithVariants(const char* name, char* path) {
  void* library = nullptr;
  ForEachVariant(name, [&](const char* variant) {
    library = TryLoadModule(variant, path, kPathSize);
    return library != nullptr;
  });
  return library;
}

bool HandleInUse(const void* handle) {
  for (int i = 0; i < function_number; ++i) {
    if (g_functionLoaded[i]->m_pHandle == handle) return true;
  }
  return false;
}

// Takes the handle from every record with exactly this path, closing the library once; false
// when no record has the path.
bool FreePath(const char* path) {
  bool found = false, closed = false;
  for (int i = 0; i < function_number; ++i) {
    DLL_RFunction* f = g_functionLoaded[i];
    if (std::strcmp(f->m_pPath, path) != 0) continue;
    found = true;
    if (f->m_pHandle != nullptr && !closed) {
      ExtLibrary_Close(f->m_pHandle);
      closed = true;
    }
    f->m_pHandle = nullptr;
  }
  return found;
}

// The entry under the function's own name, else under the runner-native mangled name (*native set).
void* LookUp(void* library, const char* name, bool* native) {
  *native = false;
  void* entry = ExtLibrary_Symbol(library, name);
  if (entry != nullptr) return entry;
  char mangled[kPathSize + 64];
  std::snprintf(mangled, sizeof mangled, kNativeMangling, std::strlen(name), name);
  entry = ExtLibrary_Symbol(library, mangled);
  *native = entry != nullptr;
  return entry;
}

DLL_RFunction* AppendRecord() {
  if (function_number == g_functionCapacity) {
    g_functionCapacity += 5;
    g_functionLoaded = static_cast<DLL_RFunction**>(
        std::realloc(g_functionLoaded, sizeof(DLL_RFunction*) * static_cast<size_t>(g_functionCapacity)));
  }
  auto* f = static_cast<DLL_RFunction*>(std::calloc(1, sizeof(DLL_RFunction)));
  g_functionLoaded[function_number] = f;
  return f;
}

// The value of the section's key (the newest when it repeats), or null.
const char* KeyValue(const IniSection* section, const char* key) {
  for (const IniKey* k = section->m_pKeys; k != nullptr; k = k->m_pNext) {
    if (k->m_pName != nullptr && std::strcmp(k->m_pName, key) == 0) return k->m_pValue;
  }
  return nullptr;
}

// ---- Plain calls ----------------------------------------------------------------------------

using MixedCaller = void (*)(void* entry, const double* reals, const char* const* texts, RValue* result);
using RealCaller = void (*)(void* entry, const double* reals, RValue* result);

void StoreReal(RValue* result, double d) { result->val = d; }
void StoreText(RValue* result, const char* text) { QZCreateString(result, text); }

template <bool Text>
using Param = std::conditional_t<Text, const char*, double>;

template <bool Text>
Param<Text> Pick(const double* reals, const char* const* texts, size_t i) {
  if constexpr (Text) {
    return texts[i];
  } else {
    return reals[i];
  }
}

// Arguments 0..N-1, argument i a text when bit i of Mask is set.
template <bool TextResult, unsigned Mask, size_t... I>
void Mixed(void* entry, const double* reals, const char* const* texts, RValue* result,
           std::index_sequence<I...>) {
  if constexpr (TextResult) {
    auto f = reinterpret_cast<const char* (*)(Param<((Mask >> I) & 1u) != 0>...)>(entry);
    StoreText(result, f(Pick<((Mask >> I) & 1u) != 0>(reals, texts, I)...));
  } else {
    auto f = reinterpret_cast<double (*)(Param<((Mask >> I) & 1u) != 0>...)>(entry);
    StoreReal(result, f(Pick<((Mask >> I) & 1u) != 0>(reals, texts, I)...));
  }
}

template <bool TextResult, size_t N, unsigned Mask>
void MixedN(void* entry, const double* reals, const char* const* texts, RValue* result) {
  Mixed<TextResult, Mask>(entry, reals, texts, result, std::make_index_sequence<N>());
}

template <size_t N, bool TextResult, size_t... M>
constexpr std::array<MixedCaller, sizeof...(M)> MixedRow(std::index_sequence<M...>) {
  return {&MixedN<TextResult, N, static_cast<unsigned>(M)>...};
}

// The 62 mixed prototypes: [result is text][argument count], indexed by the text mask. Row n holds
// 2^n prototypes; the table is padded to 16.
template <bool TextResult>
constexpr std::array<std::array<MixedCaller, 16>, 5> MixedTable() {
  std::array<std::array<MixedCaller, 16>, 5> t{};
  auto put = [&t](size_t n, const auto& row) {
    for (size_t i = 0; i < row.size(); ++i) t[n][i] = row[i];
  };
  put(0, MixedRow<0, TextResult>(std::make_index_sequence<1>()));
  put(1, MixedRow<1, TextResult>(std::make_index_sequence<2>()));
  put(2, MixedRow<2, TextResult>(std::make_index_sequence<4>()));
  put(3, MixedRow<3, TextResult>(std::make_index_sequence<8>()));
  put(4, MixedRow<4, TextResult>(std::make_index_sequence<16>()));
  return t;
}
constexpr std::array<std::array<MixedCaller, 16>, 5> kMixed[2] = {MixedTable<false>(), MixedTable<true>()};

template <size_t>
using Double = double;

template <bool TextResult, size_t... I>
void Reals(void* entry, const double* reals, RValue* result, std::index_sequence<I...>) {
  if constexpr (TextResult) {
    StoreText(result, reinterpret_cast<const char* (*)(Double<I>...)>(entry)(reals[I]...));
  } else {
    StoreReal(result, reinterpret_cast<double (*)(Double<I>...)>(entry)(reals[I]...));
  }
}

template <bool TextResult, size_t N>
void RealsN(void* entry, const double* reals, RValue* result) {
  Reals<TextResult>(entry, reals, result, std::make_index_sequence<N>());
}

// All-real prototypes for 5 to 16 arguments: [result is text][argument count - 5].
template <bool TextResult, size_t... K>
constexpr std::array<RealCaller, 12> RealRow(std::index_sequence<K...>) {
  return {&RealsN<TextResult, K + 5>...};
}
constexpr std::array<RealCaller, 12> kReals[2] = {RealRow<false>(std::make_index_sequence<12>()),
                                                  RealRow<true>(std::make_index_sequence<12>())};

void DoCallReal(int slot, const double* reals, RValue* result) {
  DLL_RFunction* f = DLL_GetFunc(slot);
  if (f == nullptr || f->m_pHandle == nullptr || f->m_argCount < 5) return;
  kReals[f->m_resultIsString != 0][static_cast<size_t>(f->m_argCount - 5)](f->m_pEntry, reals, result);
}

void DoCallNormal(int slot, const double* reals, const char* const* texts, RValue* result) {
  DLL_RFunction* f = DLL_GetFunc(slot);
  if (f == nullptr || f->m_pHandle == nullptr || f->m_argCount > 4) return;
  unsigned mask = 0;
  for (int i = 0; i < f->m_argCount; ++i) mask |= (f->m_argIsString[i] != 0 ? 1u : 0u) << i;
  kMixed[f->m_resultIsString != 0][static_cast<size_t>(f->m_argCount)][mask](f->m_pEntry, reals, texts, result);
}

}  // namespace

void* TryLoadModule(const char* name, char* path, int size) {
  if (!ResolvePath(name, path, size)) {
    rel_csol->Output("error trying to load %s - %s\n", name, "path too long");
    return nullptr;
  }
  // A library already open under this path is shared by all its records.
  for (int i = function_number - 1; i >= 0; --i) {
    const DLL_RFunction* f = g_functionLoaded[i];
    if (f->m_pHandle != nullptr && std::strcmp(f->m_pPath, path) == 0) return f->m_pHandle;
  }
  const char* error = nullptr;
  void* library = ExtLibrary_Open(path, &error);
  if (library == nullptr) rel_csol->Output("error trying to load %s - %s\n", path, error);
  return library;
}

int DLL_Define(const char* library, const char* name, int callKind, int argCount, const int* argIsString,
               bool resultIsString) {
  if (argCount > DLL_MAX_ARGS || argCount < 0 || library == nullptr || name == nullptr) return -1;
  if (argCount > 4) {
    for (int i = 0; i < argCount; ++i) {
      if (argIsString != nullptr && argIsString[i] != 0) return -1;
    }
  }
  char path[kPathSize];
  void* handle = LoadWithVariants(library, path);
  if (handle == nullptr) return -1;

  // The symbol is looked up again also for a slot being revived: a library closed and opened
  // again need not sit at the same address.
  bool native = false;
  void* entry = LookUp(handle, name, &native);
  int slot = FindRecord(path, name);
  if (entry == nullptr) {
    // A library that this definition opened and no record holds is closed again.
    if (!HandleInUse(handle)) ExtLibrary_Close(handle);
    return -1;
  }
  DLL_RFunction* f;
  if (slot >= 0) {
    f = g_functionLoaded[slot];
    f->m_pHandle = handle;
  } else {
    f = AppendRecord();
    f->m_pPath = CopyText(path);
    f->m_pHandle = handle;
    f->m_pName = CopyText(name);
    // Only the symbol lookup picks the runner-native style: a plain function asked for as kind 2
    // would be called with the wrong prototype.
    f->m_callKind = callKind == 2 ? 0 : callKind;
    slot = function_number++;
  }
  f->m_pEntry = entry;
  if (native) f->m_callKind = 2;
  f->m_argCount = argCount;
  for (int i = 0; i < DLL_MAX_ARGS; ++i) f->m_argIsString[i] = i < argCount && argIsString != nullptr ? argIsString[i] : 0;
  f->m_resultIsString = resultIsString ? 1 : 0;

  if (std::strstr(name, "RegisterCallbacks") != nullptr) {
    bool (*addReal)(int, const char*, double) = F_DsMapAdd_Internal;
    bool (*addText)(int, const char*, const char*) = F_DsMapAdd_Internal;
    void (*asyncEvent)(int, int) = CreateAsynEventWithDSMap;
    int (*createMap)(int, ...) = CreateDsMap;
    reinterpret_cast<RegisterFunction>(entry)(reinterpret_cast<void*>(asyncEvent), reinterpret_cast<void*>(createMap),
                                              reinterpret_cast<void*>(addReal), reinterpret_cast<void*>(addText));
  }
  return slot;
}

int DLL_CallInitFunction(const char* library, const char* name, const char* argument) {
  if (library == nullptr || name == nullptr) return -1;
  char path[kPathSize];
  void* handle = LoadWithVariants(library, path);
  if (handle == nullptr) return -1;
  bool native = false;
  void* entry = LookUp(handle, name, &native);
  if (entry == nullptr) return -1;
  reinterpret_cast<void (*)(const char*)>(entry)(argument != nullptr ? argument : "");
  return 0;
}

void DLL_PreGraphicsInit(IniFile* options) {
  if (options == nullptr) return;
  std::vector<const IniSection*> sections;  // the list is newest first
  for (const IniSection* s = options->Sections(); s != nullptr; s = s->m_pNext) sections.push_back(s);
  for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
    const char* file = KeyValue(*s, "PreGraphicsInitFile");
    if (file == nullptr) continue;
    const char* arg = KeyValue(*s, "PreGraphicsInitArg");
    DLL_CallInitFunction(file, "PreGraphicsInitialisation", arg != nullptr ? arg : "");
  }
}

DLL_RFunction* DLL_GetFunc(int slot) {
  return slot >= 0 && slot < function_number ? g_functionLoaded[slot] : nullptr;
}

void DLL_Call(CInstance* self, CInstance* other, int slot, int argc, RValue* args, RValue* result) {
  FREE_RValue(result);
  result->val = 0.0;
  result->kind = VALUE_REAL;
  DLL_RFunction* f = DLL_GetFunc(slot);
  if (f == nullptr || f->m_pHandle == nullptr) return;
  if (f->m_callKind == 2) {
    reinterpret_cast<NativeFunction>(f->m_pEntry)(*result, self, other, argc, args);
    return;
  }
  if (f->m_callKind > 1 || argc != f->m_argCount || ExtDisabled) return;

  double reals[DLL_MAX_ARGS + 1];
  const char* texts[DLL_MAX_ARGS + 1];
  for (int i = 0; i < argc; ++i) {
    const RValue* v = &args[i];
    if (f->m_argIsString[i] != 0) {
      if (v->kind == VALUE_PTR) {
        texts[i] = static_cast<const char*>(v->ptr);
      } else {
        texts[i] = RValue_GetText(v);  // null for every kind but a string with text
      }
      reals[i] = 0.0;
    } else {
      switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: reals[i] = v->val; break;
        case VALUE_INT32: reals[i] = v->v32; break;
        case VALUE_INT64: reals[i] = static_cast<double>(v->v64); break;
        default: reals[i] = 0.0; break;
      }
      texts[i] = nullptr;
    }
  }
  if (argc > 4) {
    f->m_callKind == 1 ? Call_Real_std(slot, reals, result) : Call_Real(slot, reals, result);
  } else {
    f->m_callKind == 1 ? Call_Normal_std(slot, reals, texts, result) : Call_Normal(slot, reals, texts, result);
  }
}

void Call_Real(int slot, const double* reals, RValue* result) { DoCallReal(slot, reals, result); }
void Call_Real_std(int slot, const double* reals, RValue* result) { DoCallReal(slot, reals, result); }
void Call_Normal(int slot, const double* reals, const char* const* texts, RValue* result) {
  DoCallNormal(slot, reals, texts, result);
}
void Call_Normal_std(int slot, const double* reals, const char* const* texts, RValue* result) {
  DoCallNormal(slot, reals, texts, result);
}

void DLL_Free(const char* path) {
  if (path == nullptr || FreePath(path)) return;
  // Scripts pass the library name they defined with: free what that name resolves to.
  ForEachVariant(path, [](const char* variant) {
    char resolved[kPathSize];
    return ResolvePath(variant, resolved, kPathSize) && FreePath(resolved);
  });
}

void DLL_Free_All() {
  for (int i = 0; i < function_number; ++i) {
    DLL_RFunction* f = g_functionLoaded[i];
    if (f->m_pHandle != nullptr) DLL_Free(f->m_pPath);
  }
}

void FINALIZATION_Support_DLL() { DLL_Free_All(); }
