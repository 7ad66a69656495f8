// Binding of the extension packages, their initialisation and finalisation walks, and calls by
// id; see Extension.h. The package table and the lookups by name live in ExtensionPackage.cpp,
// the native function table in ExtensionDLL.cpp.
#include "platform/Extension.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/InternalCheck.h"
#include "core/RValue.h"
#include "platform/ExtensionInterface.h"
#include "platform/ExtensionPackage.h"
#include "platform/PlatformBackends.h"
#include "platform/PlatformServices.h"
#include "run/Instance.h"
#include "run/Object.h"
#include "run/Script.h"

namespace {

// Packages in this folder are skipped by binding (IsBound) but still take part in the
// initialisation and finalisation walks.
constexpr char kEngineFolder[] = "ZuvaGames";
// The exported symbol that InitialiseLibrary looks up in each file's library.
constexpr char kInitialiseEntry[] = "_Z21QZExtensionInitialisePK17QZRunnerInterfacem";
// The walks pass this many arguments, each set to real 0.
constexpr int kWalkArgs = 16;

// The per-id tables, 0..maxfunction once bound; empty before binding.
int g_maxFunction = 0;
// The per-id tables are indexed by extension function id and sized to maxfunction + 1 by
// Extension_Prepare: g_callList holds the native slot (-1 when unbound), g_callKind holds 0 when
// bound or -1 otherwise, and g_callExtFuncs holds the function object; g_callCode stays null
// throughout.
std::vector<int> g_callList;
std::vector<int> g_callKind;
std::vector<CExtensionFunction*> g_callExtFuncs;
std::vector<void*> g_callCode;

// A null package is not bound, while a package with no folder is bound.
bool IsBound(const CExtensionPackage* package) {
  return package != nullptr && (package->GetFolder() == nullptr || std::strcmp(package->GetFolder(), kEngineFolder) != 0);
}

// Calls f for every function of every file of the package, in order.
template <typename F>
void ForEachFunction(const CExtensionFile* file, F f) {
  for (int k = 0; k < file->GetFunctionsCount(); ++k) {
    CExtensionFunction* function = file->GetFunction(k);
    if (function != nullptr) f(function);
  }
}

// An argument or return type of 1 is passed to DLL_Define as a string. A function kind of 12
// selects convention 0, and every other kind selects 1.
void BindFunction(CExtensionPackage* package, const CExtensionFile* file, CExtensionFunction* function) {
  const int id = function->GetId();
  function->SetPackage(package);
  g_callExtFuncs[static_cast<size_t>(id)] = function;
  int argIsString[DLL_MAX_ARGS];
  for (int i = 0; i < DLL_MAX_ARGS; ++i) argIsString[i] = function->GetArgType(i) == 1 ? 1 : 0;
  const bool resultIsString = function->GetReturnType() == 1;
  const int convention = function->GetKind() == 12 ? 0 : 1;
  QZ_INTERNAL_CHECK(file->GetFileName() != nullptr);
  g_callList[static_cast<size_t>(id)] = DLL_Define(file->GetFileName(), function->GetExternalName(), convention,
                                                   function->GetArgCount(), argIsString, resultIsString);
  g_callKind[static_cast<size_t>(id)] = 0;
}

// Hands the file's library the runner interface when it exports the initialisation entry.
void InitialiseLibrary(const CExtensionFile* file) {
  // The entry is defined with no arguments; a negative slot means it could not be defined, and the
  // library is then left without the interface.
  int slot = DLL_Define(file->GetFileName(), kInitialiseEntry, 0, 0, nullptr, false);
  if (slot < 0) return;
  QZRunnerInterface table;
  Extension_BuildRunnerInterface(&table);
  // The table lives on this stack frame and is passed together with its size.
  reinterpret_cast<void (*)(const QZRunnerInterface*, size_t)>(DLL_GetFunc(slot)->m_pEntry)(&table, sizeof table);
}

// Frees whatever the value holds, then resets it to undefined so that a later free finds nothing.
void ClearResult(RValue* v) {
  FREE_RValue(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

// The walk of Extension_Initialize and Extension_Finalize over one kind of function name.
bool RunWalk(bool initialise) {
  RValue args[kWalkArgs];
  for (RValue& a : args) {
    a.val = 0.0;
    a.flags = 0;
    a.kind = VALUE_REAL;
  }
  RValue result;
  // The kind is set first so that ClearResult frees nothing from the uninitialised value.
  result.kind = VALUE_UNDEFINED;
  ClearResult(&result);
  bool ok = true;
  // Both loops stop at the first failure, so later files are not initialised or finalised.
  for (int p = 0; p < Extension_Main_number && ok; ++p) {
    CExtensionPackage* package = Extension_Main[p];
    if (package == nullptr) continue;
    for (int i = 0; i < package->GetIncludesCount() && ok; ++i) {
      const CExtensionFile* file = package->GetIncludes(i);
      if (file == nullptr) continue;
      const char* name = initialise ? file->GetFunction_Init() : file->GetFunction_Final();
      if (name == nullptr || name[0] == '\0') continue;
      // Each file gets a fresh instance: on the dummy object for initialisation, and on object 0
      // for finalisation.
      CInstance* self = CInstance::Alloc(0.0f, 0.0f, 0, initialise ? g_DummyObjectIndex : 0, false);
      // Only finalisation clears the previous file's result; initialisation reuses the same value.
      if (!initialise) ClearResult(&result);
      int script = Script_Find((std::string("kql_Script_") + name).c_str());
      if (script >= 0) {
        if (!Script_Perform(script, self, self, 0, &result, args)) {
          // Reports the script's error text, or an empty message when there is none.
          QZError("%s", Code_Error_String != nullptr && Code_Error_String->get() != nullptr ? Code_Error_String->get() : "");
          ok = false;
        }
      } else {
        const CExtensionFunction* function = package->FunctionFindName(name);
        if (function == nullptr) {
          QZError(initialise ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                  name);
          ok = false;
        } else if (Extension_Function_GetKind(function->GetId()) == 0) {
          DLL_Call(self, self, Extension_Function_GetSlot(function->GetId()), 0, args, &result);
        }
      }
      // With the collector on, the unreferenced instance is left to it.
      if (!g_fGarbageCollection) self->Free(false);
    }
  }
  ClearResult(&result);
  return ok;
}

// The size check also rejects every id before Extension_Prepare has run: g_maxFunction is 0 but
// the tables are empty, so even id 0 is out of range.
bool InRange(int id) { return id >= 0 && id <= g_maxFunction && static_cast<size_t>(id) < g_callKind.size(); }

}  // namespace

// The first pass finds the largest id over bound packages, and the second pass binds. For example,
// ids 3 and 7 give tables of 8 entries, and ids 0 to 2 and 4 to 6 stay unbound.
bool Extension_Prepare() {
  g_maxFunction = 0;
  for (int p = 0; p < Extension_Main_number; ++p) {
    const CExtensionPackage* package = Extension_Main[p];
    if (!IsBound(package)) continue;
    for (int i = 0; i < package->GetIncludesCount(); ++i) {
      const CExtensionFile* file = package->GetIncludes(i);
      if (file == nullptr) continue;
      ForEachFunction(file, [](const CExtensionFunction* f) {
        if (f->GetId() > g_maxFunction) g_maxFunction = f->GetId();
      });
    }
  }
  // With no functions at all, the tables still get one entry.
  const size_t n = static_cast<size_t>(g_maxFunction) + 1;
  g_callList.assign(n, -1);
  g_callKind.assign(n, -1);
  g_callExtFuncs.assign(n, nullptr);
  g_callCode.assign(n, nullptr);

  for (int p = 0; p < Extension_Main_number; ++p) {
    CExtensionPackage* package = Extension_Main[p];
    if (!IsBound(package)) continue;
    QZ_INTERNAL_CHECK(GetFilePrePend() != nullptr);
    QZ_INTERNAL_CHECK(package->GetFolder() != nullptr);
    for (int i = 0; i < package->GetIncludesCount(); ++i) {
      const CExtensionFile* file = package->GetIncludes(i);
      if (file == nullptr) continue;
      ForEachFunction(file, [package, file](CExtensionFunction* f) {
        // Negative ids are left unbound.
        if (f->GetId() >= 0) BindFunction(package, file, f);
      });
      // Runs for every file of a bound package, including a file with no functions.
      InitialiseLibrary(file);
    }
  }
  return true;
}

bool Extension_Initialize() { return RunWalk(true); }
bool Extension_Finalize() { return RunWalk(false); }

int Extension_Function_GetKind(int id) { return InRange(id) ? g_callKind[static_cast<size_t>(id)] : -1; }
int Extension_Function_GetSlot(int id) { return InRange(id) ? g_callList[static_cast<size_t>(id)] : -1; }
void* Extension_Function_GetCode(int) { return nullptr; }
int Extension_MaxFunction() { return g_maxFunction; }

bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result) {
  // The kind check also covers ids outside the tables, so indexing g_callList below is in range.
  if (Extension_Function_GetKind(id) != 0) return false;
  DLL_Call(self, other, g_callList[static_cast<size_t>(id)], argc, args, result);
  return true;
}

void Ext_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result) {
  // Removes the callable base; for example, 500003 calls extension id 3.
  Extension_Call_DLL_Function(self, other, id - CALLABLE_EXTENSION_BASE, argc, args, result);
}

// The platform adds no constants of its own here.
void InitZuvaFunctionConstants() { InitZuvaConstantsM(); }

namespace {
// Discards the bound flag, so an unbound id leaves the result untouched.
void CallById(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result) {
  Extension_Call_DLL_Function(self, other, id, argc, args, result);
}

// The built-in table finds, counts and calls extension functions through these.
[[maybe_unused]] const bool g_extensionsSet =
    (g_FunctionSources.ExtensionFind = Extension_Function_GetId,
     g_FunctionSources.ExtensionArguments = Extension_Function_GetArguments,
     g_FunctionSources.ExtensionCall = CallById,
     g_FunctionSources.RegisterExtensionConstants = InitZuvaFunctionConstants, true);
}  // namespace
