// The "toString" handlers of script objects: the generic struct printer ("{ a : 1, b : "x" }")
// that plain structs, static objects and error structs carry, and the text of a function object
// ("function" or "function <name>"). Both have the built-in handler signature.
#pragma once

#include "core/ScriptObject.h"

void F_KQL_Object_prototype_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KQL_Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
