// The placeholders that stand for native extension functions absent from this build:
// extension_stubfunc_real (real 0) and extension_stubfunc_string (a string with no text). Both
// accept any arguments and ignore them. They are part of the platform family's table; until that
// family exists its slot registers them.
#pragma once

struct RValue;
class CInstance;

void F_StubFuncReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StubFuncString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void InitExtensionStubFunctions();
