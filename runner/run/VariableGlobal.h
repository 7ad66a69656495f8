// Global variables: reading and writing a global by id in the global object's variable map, the
// table of declared-global flags (globdecl), the name of a variable access's target for messages,
// and OutputValue, which prints any value on a console for debug dumps. Main thread only.
#pragma once

#include "core/RValue.h"

class IBuffer;
class QZObjectBase;
class tagIConsole;

// Declared-global flags, indexed by id - 100000 (grows in steps of 1000).
struct cARRAY_STRUCTURE_bool {
  int m_length = 0;
  bool* m_pItems = nullptr;
};
extern cARRAY_STRUCTURE_bool globdecl;

// 10000 cleared entries; after the game data loads, before the game is prepared.
void Variable_Global_Init();
void Variable_Global_Free();
void Variable_Global_Declare(int id);
bool Variable_Global_Declared(int id);
// False (out untouched) while the global object holds no variables. A global that is unset after
// the read but whose name is a built-in or script reads as a method value for it (true).
bool Variable_Global_GetVar(int id, int arrayIndex, RValue* out, bool prepare, bool partOfSet);
void Variable_Global_SetVar(int id, int arrayIndex, RValue* value);

// A saved game's part for the globals: the global count, each global's value record (ids 0 to
// the count - 1, in order), then the declared-global flags. Reading refuses a save whose global
// count differs ("Save game format has changed", a runtime error) and a stream that ends early;
// false then, with what was read so far kept.
void Variable_Global_Serialise(IBuffer* buffer);
bool Variable_Global_DeSerialise(IBuffer* buffer);
// With apply false the block's values are read and dropped (a check that the block reads whole)
// and nothing of the globals changes.
bool Variable_Global_DeSerialise(IBuffer* buffer, bool apply);

// The name of the first object a with-walk over target (with self and other) yields: "function",
// "accessor", an instance's object name, or a struct's class name without its "kql_Script_"
// prefix ("struct" for anonymous structs). "<unknown_object>", with g_fInstanceNotFound set, when
// the walk yields nothing or the object has no name. The text is not owned by the caller.
const char* Variable_GetObjectName(QZObjectBase* self, QZObjectBase* other, int target, int);

// Prints the value (no line end): reals as integers when whole, strings quoted, arrays as
// "{ a , b }" up to 30 elements.
void OutputValue(tagIConsole* console, RValue* value);
