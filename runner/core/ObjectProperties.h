// Script-object semantics: properties with attribute bits (enumerable 0x1, configurable 0x2,
// writable 0x4 in the cell's flags word), accessor properties, and the prototype chain walked
// through each object's inherited property hooks; the constructors that make a fresh object a
// plain struct or a native function object; native error objects; the instanceof hook.
//
// Accessor object: kind OBJECT_KIND_ACCESSOR with internal cell 0 the getter and cell 1 the
// setter (function objects stored as VALUE_ACCESSOR cells; an unset cell means none). Internal
// cells 0 and 1 (variable ids 0 and 1) serve runtime-made objects: accessors, arguments objects
// (cell 1 the element store), function objects (cell 0 the prototype instanceof looks for) and
// error objects (cell 0 the companion whose "constructor" is the error).
//
// A cell of kind VALUE_UNSET is an absent property; the definition and can-put rules also treat
// an undefined cell as absent. Abstract operations answer 0 done, 1 failed, 2 a script exception
// is unwinding (the caller stops at once). Main thread only.
#pragma once

#include "core/ValueFwd.h"

class CScriptRef;

// Shared prototypes. g_pKQLPrototype (plain structs) is made on first use by
// JS_GenericObjectConstructor; JS_Standard_Builtin_Function_Prototype (native function objects)
// by JS_SetupStandardBuiltinFunctionPrototype at script preparation. Nothing installs objects in
// the standard Object prototype or the error prototypes: objects made with them have none.
extern QZObjectBase* g_pKQLPrototype;
extern QZObjectBase* JS_Standard_Builtin_Function_Prototype;
extern QZObjectBase* g_QZJSStandardBuiltInObjectPrototype;
extern QZObjectBase* JS_Standard_Builtin_Error_Prototype;
extern QZObjectBase* JS_Standard_Builtin_EvalError_Prototype;
extern QZObjectBase* JS_Standard_Builtin_RangeError_Prototype;
extern QZObjectBase* JS_Standard_Builtin_ReferenceError_Prototype;
extern QZObjectBase* JS_Standard_Builtin_SyntaxError_Prototype;
extern QZObjectBase* JS_Standard_Builtin_TypeError_Prototype;
extern QZObjectBase* JS_Standard_Builtin_URIError_Prototype;

// ---- Default hooks -------------------------------------------------------------------------

// Copies the own cell (value, flags, kind; no reference taken) into out, or sets out unset.
void JS_DefaultGetOwnProperty(QZObjectBase* obj, RValue* out, const char* name);
// out becomes a bool: true when the property is gone (or never was). A digit name on an
// "Arguments" object clears that element. A non-configurable property stays (false), reported
// only in strict mode.
void JS_DeleteProperty(QZObjectBase* obj, RValue* out, const char* name, bool strict);
// Defines or redefines an own property from a descriptor value (its flags word holds the
// attributes; an accessor descriptor is an accessor object value; unset is the empty descriptor).
// 1 success; a rejected definition gives 2 with fThrow, else 0.
int JS_DefineOwnProperty_Internal(QZObjectBase* obj, const char* name, RValue* descriptor, bool fThrow);

// ---- Property operations -------------------------------------------------------------------

// Lookup along the prototype chain through each object's inherited get-own-property hook; out
// unset when absent. The cell is copied without taking a reference.
void JS_GetProperty(QZObjectBase* obj, RValue* out, const char* name);
// Read with getters: a data cell is copied (counted; release out), an accessor runs its getter
// with obj as self (out receives its result), an accessor without a getter gives undefined;
// absent gives unset.
void F_JS_Object_Get(QZObjectBase* obj, RValue* out, const char* name);
bool JS_CanPut(QZObjectBase* obj, const char* name);
// Assignment by the property rules: through an own data cell (keeping its flags), an inherited
// accessor's setter, or a new own property with flags 7. A refused put reports "NoMessage" with
// fThrow set.
void JS_Object_Put(QZObjectBase* obj, RValue* value, const char* name, bool fThrow);
// The interpreter's read of a named property: out receives a counted copy of the variable, or
// stays as it was. The key must be a string (internal check).
void JSArrayGet(RValue* object, RValue* _pIndex, RValue* out);

// ---- Predicates ----------------------------------------------------------------------------

// True only for an object value holding a function object. Primitive kinds and unset give false;
// other kinds report "unhandled type for JS_IsCallable %d" and give false.
bool JS_IsCallable(const RValue* value);
bool JS_IsCallable_Object(QZObjectBase* obj);
// The has-instance hook of function objects: 1 when the function's internal cell 0 object is on
// the value's prototype chain, 0 when not (or the value is no object), 2 when the function has no
// prototype object there.
int HasInstance(CScriptRef* function, RValue* value);

// ---- Constructors --------------------------------------------------------------------------

// out (released first) becomes a new struct: class "Object", extensible, default hooks, prototype
// g_QZJSStandardBuiltInObjectPrototype.
void JS_StandardBuiltInObjectConstructor(RValue& out, CInstance* self, CInstance* other, int argc, RValue* args);
// The object already in out becomes a plain struct: class "Object", extensible, default hooks,
// prototype g_pKQLPrototype (made on first use: class "[[Object]]" with a "toString").
void JS_GenericObjectConstructor(RValue& out, CInstance* self, CInstance* other, int argc, RValue* args);
// A new native function object: prototype JS_Standard_Builtin_Function_Prototype, class
// "Function", extensible, default hooks, the handler, HasInstance, the construct hook and the
// constructor flag when constructible, and "length" (property flags 0).
CScriptRef* JS_SetupFunction(TRoutine handler, int length, bool constructible);
// Makes JS_Standard_Builtin_Function_Prototype when it does not exist yet: class "[[Method]]",
// holding "toString" (property flags 6), kept alive as a global object.
void JS_SetupStandardBuiltinFunctionPrototype();
// A new accessor object (kind 2, two internal cells, new cells unset).
QZObjectBase* JS_NewAccessorObject();

// ---- Errors --------------------------------------------------------------------------------

// The native error constructor: out becomes an error object of class "Error" with the kind's
// prototype slot, "message" (argument 0 as text, "" without arguments), "name" and "callstack"
// (flags 0), and a companion object in internal cell 0 whose "constructor" is the error.
void NativeErrorCall(const char* name, QZObjectBase* prototype, RValue& out, CInstance* self, CInstance* other,
                     int argc, RValue* args);
// Makes a "ReferenceError" with the message and throws it as a script value (QZThrow).
void JSThrowReferenceError(const char* message);
// Reports the message as a runtime error (QZError).
void JSThrowTypeError(const char* message);

// Every shared prototype slot (Object, function, struct, method and error prototypes) returns to
// null; the collector calls it when it frees every object at the end of the game.
void JS_ResetStandardPrototypes();
