// The internal built-ins whose names begin and end with "@@" (emitted by the script compiler for
// object literals, new, typeof, instanceof, delete, try statements, array literals and statics),
// the test-harness built-ins "$PRINT", "$FAIL", "$ERROR", "ERROR", "testFailed", and
// "exception_unhandled_handler". InitJavaScriptFunctions registers them, all with flag 1; it runs
// at the end of the platform family's registration. Main thread only.
#pragma once

#include "core/RValue.h"
#include "core/ScriptObject.h"

void InitJavaScriptFunctions();

// The first instance a with-iteration over id yields (-1 self, -2 other, an object index, an
// instance id), or null.
QZObjectBase* QZKQL_GetObject(CInstance* self, CInstance* other, int id);
// Copies the variables of a constructor's static struct (source) into destination once: nothing
// when either is missing or destination already holds the static marker (id 99999).
void QZKQL_CopyStatic(CInstance* self, QZObjectBase* destination, QZObjectBase* source);

// The reserved variable id that marks a static struct as initialised.
constexpr int g_staticSlotIndex = 99999;

void F_JSNewKQLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewKQLArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNewProperty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTypeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSInstanceof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSNew(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSCopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
