// Native extensions as the rest of the runner sees them: extension functions by id, their
// argument counts and call kinds, and the two ways of calling them.
//
// The packages come from the data file (ExtensionPackage.h); native libraries cannot be loaded
// yet, so no extension function is bound and calls have nothing to run. Main thread only.
#pragma once

class CInstance;
struct RValue;

// The id of the first extension function with that name, or -1.
int Extension_Function_GetId(const char* name);
// The declared argument count of extension function id, or -100 when no package knows it.
int Extension_Function_GetArguments(int id);
// The call kind of extension function id: 0 a native-library function, 2 a function of the
// runner or of script code, -1 when no package knows the id.
int Extension_Function_GetCallKind(int id);
// The native call-list entry of extension function id (for DLL_Call), or -1.
int Extension_Function_GetCallListEntry(int id);

// Loads the library and records the function with its argument kinds (at most 16); its id, or -1
// (always, until native libraries can be loaded).
int DLL_Define(const char* library, const char* name, int callType, int argCount, int* argIsString,
               bool resultIsString);
// Closes the library of every function defined from that library name.
void DLL_Free(const char* library);
// Calls a defined native-library function with the argument values; writes its result.
void DLL_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
// Calls an extension function implemented in script code or by the runner (call kind 2).
void Ext_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);

// Calls extension function id by its call kind (nothing for an unknown id); writes its result.
void Extension_Function_Call(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);

// Asks the platform layer to register its constants (once, at start-up).
void InitZuvaFunctionConstants();
