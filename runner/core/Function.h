// The built-in function table, callable ids, asset-name constants and the typed argument readers.
//
// Every built-in family registers its handlers by name at start-up (Function_Add); an entry's
// position is the built-in's index, and compiled code is bound to those indices by name when the
// game data loads (Code_Function_Bind). One number space names everything a call can name:
//   0 .. the_numb-1      a built-in (index into the_functions)
//   100000 .. 499999     a script (100000 + script index)
//   500000 and up        an extension function (500000 + its id)
//
// Argument readers convert what they can and report the rest with a fixed message naming the
// running built-in (g_pFunction) through QZError; with errors suppressed they return the fallback.
// Main thread only; the table is filled during start-up.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ScriptObject.h"

// One table entry (80 bytes).
struct RFunction {
  char f_name[64];      // NUL-terminated, at most 63 characters
  TRoutine f_routine;
  int32_t f_argnumb;    // declared argument count; -1 for any number
  int32_t f_index;      // -1 at registration; not read
};

extern RFunction* the_functions;
extern int the_numb;
extern int the_functions_capacity;
// The entry of the built-in being called (set by the call bridge), or null.
extern RFunction* g_pFunction;

constexpr int CALLABLE_SCRIPT_BASE = 100000;
constexpr int CALLABLE_EXTENSION_BASE = 500000;

// ---- Registration and lookup -------------------------------------------------------------

// Appends {name, handler, argc, -1}; no duplicate check (lookups find the first entry). A name
// longer than 63 characters is cut. The flag is accepted and not stored.
void Function_Add(const char* name, TRoutine handler, int argc, bool flag);
// Gives the first entry with exactly that name the new handler; nothing when none has it.
void Function_Replace(const char* name, TRoutine handler);
// *id: a script's index + 100000, else an extension function's id + 500000, else the first
// built-in entry of that name; -1 (and false) when nothing has the name or it is null or empty.
bool Code_Function_Find(const char* name, int* id);
// For a valid index writes the entry's name, handler and argument count; else writes nothing.
void Code_Function_GET_the_function(int index, const char** name, void** handler, int* argc);
// Extension ids: their argument count; scripts: -1; a valid built-in: its count; else -100.
int Function_GetArguments(int id);
// Frees the table.
void FINALIZE_Code_Function();

// The id compiled code is bound to for a built-in name: Code_Function_Find's id when the name is
// known; otherwise a new entry of that name whose handler reports the missing built-in by name
// when it is called, so that no call ever goes through an unchecked index.
int Code_Function_Bind(const char* name);
// Whether index names an entry of the table.
inline bool Function_IsValidIndex(int index) { return index >= 0 && index < the_numb; }

// What the table needs of the extension packages and the asset tables above it. The platform
// sets the extension entries and the asset tables set AssetIndex at start-up; until then no name
// is an extension function or an asset, and extension calls do nothing.
struct SFunctionSources {
  int (*ExtensionFind)(const char* name);  // the first extension function with that name, or -1
  int (*ExtensionArguments)(int id);       // its declared argument count, -100 when unknown
  // Calls extension function id with the argument values; writes its result.
  void (*ExtensionCall)(CInstance* self, CInstance* other, int id, int argc, RValue* args, RValue* result);
  void (*RegisterExtensionConstants)();    // once, at start-up
  int (*AssetIndex)(const char* name);     // the index of the first asset with that name, or -1
};
extern SFunctionSources g_FunctionSources;

// ---- Constants ----------------------------------------------------------------------------

// out becomes the real -1, or the index of the asset with that name; true when one was found.
bool Code_Constant_Find(const char* name, RValue* out);
void INITIALIZE_Code_Constant();
bool Code_Constant_Prepare();
void FINALIZE_Code_Constant();
// True when the text is an identifier (a letter or "_", then letters, digits or "_").
bool CheckConstName(const char* text);
// Frees dest (QZFree), then sets it to a new copy of text without leading and trailing
// characters of code 32 or below.
void Trim(const char*& dest, const char* text);

// ---- Argument readers (args: the argument array; index: 0-based) --------------------------

bool QZGetBool(RValue* args, int index);
int32_t QZGetInt32(RValue* args, int index);
uint32_t QZGetUint32(RValue* args, int index);
int64_t QZGetInt64(RValue* args, int index);
double QZGetReal(RValue* args, int index);
float QZGetFloat(RValue* args, int index);
void* QZGetPtr(RValue* args, int index);
intptr_t QZGetPtrOrInt(RValue* args, int index);
// The argument's text; non-string values are rendered into the text nursery (valid until the
// next frame starts).
const char* QZGetString(RValue* args, int index);
