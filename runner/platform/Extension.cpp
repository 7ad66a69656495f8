// Native extensions; see Extension.h. With no packages loaded every lookup finds nothing and the
// calls have nothing to run.
#include "platform/Extension.h"

int Extension_Function_GetId(const char* /*name*/) { return -1; }
int Extension_Function_GetArguments(int /*id*/) { return -100; }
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

void InitZuvaFunctionConstants() {}
