// Native extensions as the rest of the runner sees them: binding the game's extension packages
// (ExtensionPackage.h) to their libraries (ExtensionDLL.h) once the game is prepared, running
// each file's initialisation function at every game start and its finalisation function at every
// game end, and calling extension functions by id (scripts and compiled code use 500000 + id).
//
// Packages in the "ZuvaGames" folder belong to the engine and stay unbound, though their
// initialisation and finalisation functions run. An id outside 0..maxfunction answers as not
// bound. Main thread only.
#pragma once

#include "platform/ExtensionDLL.h"

class CInstance;
struct RValue;

// The id of the first extension function with that name, or -1.
int Extension_Function_GetId(const char* name);
// The declared argument count of extension function id, or -100 when no package knows it.
int Extension_Function_GetArguments(int id);
// 0 when id is bound to a native function, -1 otherwise (also outside 0..maxfunction).
int Extension_Function_GetKind(int id);
// Binding stores no code entries: always null.
void* Extension_Function_GetCode(int id);

// Binds every function of the packages to its library and hands each library that exports
// QZExtensionInitialise the runner interface. Always true.
bool Extension_Prepare();
// Runs the initialisation / finalisation function of every file; false after the first that is
// neither a "kql_Script_" script nor a function of its package (a runtime error is raised).
bool Extension_Initialize();
bool Extension_Finalize();
// Calls bound extension function id; false (result untouched) when id is not bound.
bool Extension_Call_DLL_Function(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
// The same for a callable id (500000 + extension id).
void Ext_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
// The largest bound id (0 when none) and the slot of an id in the native function table (-1 when
// the definition failed or the id is not bound).
int Extension_MaxFunction();
int Extension_Function_GetSlot(int id);

// Asks the platform layer to register its constants (once, at start-up).
void InitZuvaFunctionConstants();
