// The script built-ins that inspect values (the is_ tests, typeof, instanceof), make and inspect
// method values (method, method_get_index, method_get_self) and make and test weak references.
// InitMathFunctions registers them (core/Function_Math.h). Main thread only.
#pragma once

#include "core/RValue.h"
#include "core/ScriptObject.h"

// Prototype of the function objects made by `method` (class "[[Method]]" with a "toString"),
// made on first use and kept as a global root.
extern QZObjectBase* g_pQZKQLMethodPrototype;

// result becomes a method value for a function index (a built-in, a script id of 100000 and up,
// or a script's compile index) bound to boundSelf (null: unbound), as `method` makes it; result is
// left alone when the index names nothing.
void Method_Make(RValue& result, QZObjectBase* boundSelf, int functionIndex);
// The function index of a method value (100000 + script index, or a built-in's index), or -1.
int MethodGetIndex(RValue* value);

void F_IsBool(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsNumeric(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsUndefined(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInt32(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInt64(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsPtr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsVec3(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsVec4(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsMatrix(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsStruct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_QZAsm(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsMethod(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsNaN(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IsInf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Typeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Instanceof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WeakRefAnyAlive(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
