// The entries through which compiled game code calls back into the runner: a built-in by index, a
// method value, a script by id, an extension function by id; the with-statement's iterator; the
// static objects of scripts; function objects of compiled functions; the locals object of
// byte-code calls.
//
// Runtime errors raised here go through QZError (and so unwind as QZKQLException). Main thread
// only.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "core/QZKQLException.h"
#include "core/QZRValue.h"
#include "core/ScriptObject.h"
#include "core/ScriptFunction.h"

// Function objects keep script functions as PFUNC_COMPILED (the RValue form of the same record)
// and call them only through Call_Compiled, which calls each through its own type.

inline PFUNC_COMPILED AsCompiledFunction(PFUNC_SCRIPT fn) {
  return reinterpret_cast<PFUNC_COMPILED>(reinterpret_cast<void (*)()>(fn));
}

inline RValue& Call_Compiled(PFUNC_COMPILED fn, CInstance* self, CInstance* other, RValue& result, int argc,
                             RValue** args) {
  auto script = reinterpret_cast<PFUNC_SCRIPT>(reinterpret_cast<void (*)()>(fn));
  return script(self, other, static_cast<QZRValue&>(result), argc, reinterpret_cast<QZRValue**>(args));
}

class CInstance;
class CObjectKQ;
class CScriptRef;

// ---- Call bridges (each returns result) -------------------------------------------------------

// Calls built-in index with plain copies of the arguments (the callee borrows them); result is
// released first; g_pFunction names the built-in for the duration. An index that names no
// built-in is a runtime error.
QZRValue& QZKQL_CallLegacyFunction(CInstance* self, CInstance* other, QZRValue& result, int argc, int index,
                                   QZRValue** args);
// Calls a function object; a number names a built-in or a script (made into an unbound function
// object first). Errors: "attempting to call invalid function with script index %d", "argument
// is not a method, unable to call".
QZRValue& QZKQL_CallMethod(CInstance* self, CInstance* other, QZRValue& result, int argc, const QZRValue& method,
                           QZRValue** args);
// Calls a script by index or id (100000 + index); an index outside the script table does nothing.
QZRValue& QZKQL_CallScriptFunction(CInstance* self, CInstance* other, QZRValue& result, int argc, int id,
                                   QZRValue** args);
// Calls extension function id (500000 + n) with counted copies of the arguments.
QZRValue& QZKQL_CallExtensionFunction(CInstance* self, CInstance* other, QZRValue& result, int argc, int id,
                                      QZRValue** args);
// Forgets the script table QZKQL_CallScriptFunction indexes (it is rebuilt on the next call).
void CallBridge_ResetScriptTable();

// ---- With-statements --------------------------------------------------------------------------
// Compiled code: if (QZKQL_NewWithIterator(...) > 0) do { block } while (QZKQL_WithIteratorNext(...));
// QZKQL_DeleteWithIterator(...). The targets are fixed when the statement starts and visited from
// the last collected to the first; self is each target in turn and other the self of the code.

struct SWithIterator {
  QZObjectBase* m_pSavedSelf;
  QZObjectBase* m_pSavedOther;
  QZObjectBase** m_pTargets;  // entry 0 is null; entries 1.. the targets (memory manager), or null
  int32_t m_cursor;           // position in m_pTargets of the current target
};

// Returns the number of targets (0 or -1: the block does not run). "invalid with reference" for
// targets of no usable kind.
int QZKQL_NewWithIterator(SWithIterator* it, QZObjectBase** self, QZObjectBase** other, const QZRValue& target);
// The same for an object index: the present instances of the object and its descendants, then
// those changing to it or changing activation this step.
int QZKQL_NewWithIteratorEx(SWithIterator* it, QZObjectBase** self, QZObjectBase** other, int object);
// Makes self the next target; false when there is none.
bool QZKQL_WithIteratorNext(SWithIterator* it, QZObjectBase** self, QZObjectBase** other);
// Frees the target list and restores self and other.
void QZKQL_DeleteWithIterator(SWithIterator* it, QZObjectBase** self, QZObjectBase** other);

// The with-list that collects one with-statement's instances (empty between uses). The instance
// source (core/InstanceSource.h) appends through these: WithList_Append for instances known to be
// new to the list, WithList_AppendUnique for ones that may already be there (moved to the end).
void WithList_Append(QZObjectBase* instance);
void WithList_AppendUnique(QZObjectBase* instance);
void WithList_Clear();
int WithList_Count();
// The three collection steps of an object target, appending to the with-list.
void AddActiveInstances(CObjectKQ* object);
void AddChangingInstances(CObjectKQ* object);
void AddDeactivatingInstances(CObjectKQ* object);

// ---- Objects of code ----------------------------------------------------------------------------

// A new static object: class "[[Method]]", no prototype, extensible, a "toString", kept alive as a
// global object.
QZObjectBase* Code_CreateStatic();
// The static object of script id - 100000 (made on first use); null below 100000 or when no
// script has that index.
QZObjectBase* QZKQL_GetStaticObject(int id);
// A struct's static object (its prototype), read and set.
QZObjectBase* QZKQL_GetStaticObject(CInstance* o);
void QZKQL_SetStaticObject(CInstance* o, CInstance* s);
// Sets a struct's class name (the text itself) once: later calls change nothing.
void QZKQL_SetObjectConstructorName(CInstance* o, const char* name);
// v becomes a function object for the compiled function fn, bound to boundSelf when given; a
// script whose compiled function fn is gives it its static object and constructor flag.
void QZSetScriptRef(RValue* v, PFUNC_COMPILED fn, QZObjectBase* boundSelf);
// The locals object of a byte-code call: n unset cells, class "Locals", no prototype.
QZObjectBase* QZAllocLocalStackNew(int n);

// The interpreter's relative flag, part of the event context event dispatch saves and restores.
extern bool Argument_Relative;
bool Code_Main_GET_Argument_Relative();
void Code_Main_SET_Argument_Relative(int r);
void FINALIZE_Code_Main();
// Forgets the scripts' static objects (at the end of a game).
void CallBridge_ResetStatics();
