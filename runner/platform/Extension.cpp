// Native extensions; see Extension.h. The lookups by name and id live with the packages
// (ExtensionPackage.cpp); no function is bound yet, so the calls have nothing to run.
#include "platform/Extension.h"

#include "core/Function.h"
#include "platform/PlatformBackends.h"

int Extension_Function_GetCallKind(int /*id*/) { return -1; }
int Extension_Function_GetCallListEntry(int /*id*/) { return -1; }

int DLL_Define(const char* /*library*/, const char* /*name*/, int /*callType*/, int /*argCount*/,
               int* /*argIsString*/, bool /*resultIsString*/) {
  return -1;
}
void DLL_Free(const char* /*library*/) {}

void DLL_Call(CInstance* /*self*/, CInstance* /*other*/, int /*id*/, int /*argc*/, RValue* /*args*/,
              RValue* /*result*/) {}
void Ext_Call(CInstance* /*self*/, CInstance* /*other*/, int /*id*/, int /*argc*/, RValue* /*args*/,
              RValue* /*result*/) {}

// The platform adds no constants of its own here.
void InitZuvaFunctionConstants() { InitZuvaConstantsM(); }

void Extension_Function_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result) {
  switch (Extension_Function_GetCallKind(id)) {
    case 0: DLL_Call(self, other, Extension_Function_GetCallListEntry(id), argc, args, result); break;
    case 2: Ext_Call(self, other, id, argc, args, result); break;
    default: break;
  }
}

namespace {
// The built-in table finds, counts and calls extension functions through these.
[[maybe_unused]] const bool g_extensionsSet =
    (g_FunctionSources.ExtensionFind = Extension_Function_GetId,
     g_FunctionSources.ExtensionArguments = Extension_Function_GetArguments,
     g_FunctionSources.ExtensionCall = Extension_Function_Call,
     g_FunctionSources.RegisterExtensionConstants = InitZuvaFunctionConstants, true);
}  // namespace
