// Running function objects from native code (an accessor's getter or setter, an object's valueOf
// or toString, a collected object's dispose, callbacks of engine objects) and the arguments object
// of byte-code functions.
//
// A function object (CScriptRef) has one of three bodies, tried in this order: a byte-code script
// (m_pScript, run by the interpreter with a fresh locals object), a native handler, or a compiled
// function. Its bound self, when it is an object, replaces the caller's self. Results: 0 done,
// 1 not a function object (nothing called), 2 a script exception is unwinding after the call.
// Main thread only.
#pragma once

#include "core/RValue.h"

class CInstance;
class CScriptRef;
class QZObjectBase;

int Call_RValue(CInstance* self, RValue& result, RValue* function, int argc, RValue* args);
// The arguments a built-in's handler is given through a reference: args itself, or, when fewer
// than the built-in declares, room (that many cells, the caller's) holding them followed by
// undefined values, so the handler never reads past what was passed.
RValue* NativeArguments(const CScriptRef* function, int argc, RValue* args, RValue* room);
int Call_ScriptRef(CInstance* self, CInstance* other, RValue& result, CScriptRef* function, int argc, RValue* args);

// Run the accessor a property cell holds, with the receiver as self and other. A cell that holds
// no accessor object is left alone; a missing getter gives undefined, a missing setter does
// nothing.
void Call_Accessor_Get(QZObjectBase* receiver, RValue* out, RValue* cell);
void Call_Accessor_Set(QZObjectBase* receiver, RValue* value, RValue* cell);

// out (released first) becomes the arguments object of a call: class "Arguments", "length" argc
// (flags 6), "callee" the function (flags 6, not in strict mode), and an element store of
// max(function "length", argc) cells in internal cell 1 holding counted copies of the arguments.
void CreateArgumentsObject(RValue* out, CScriptRef* function, int argc, RValue* args, bool strict);
// The get-own-property hook of arguments objects: a digit name (the empty name counts as 0) below
// the store's size gives a counted copy of that element; anything else the object's own cell.
void JS_Argument_Get(QZObjectBase* arguments, RValue* out, const char* name);
// Writes an element (digit name) or defines any other name without throwing.
void JS_Argument_Put(QZObjectBase* arguments, RValue* value, const char* name);
