/*
 * Registers two placeholder built-ins that ignore their arguments: one returns real 0, the other
 * frees the old result and returns an empty string.
 */
#include "run/Function_ExtensionStub.h"

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/RValue.h"

void F_StubFuncReal(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 0); }

void F_StubFuncString(RValue& result, CInstance*, CInstance*, int, RValue*) {
  FREE_RValue(&result);
  QZCreateString(&result, "");
}

void InitExtensionStubFunctions() {
  Function_Add("extension_stubfunc_real", F_StubFuncReal, 0, false);
  Function_Add("extension_stubfunc_string", F_StubFuncString, 0, false);
}
