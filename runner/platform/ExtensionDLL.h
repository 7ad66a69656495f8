// Functions of native libraries that the game calls: a table of numbered slots, one record per
// defined function, filled by DLL_Define and called by DLL_Call. Extension packages bind their
// functions here at start-up (Extension.h); scripts define their own with external_define.
//
// Libraries are searched by name in the save area, then the bundle, then beside the executable;
// a name with a file extension that does not open is tried again as "<base>.so" and
// "lib<base>.so". A function is looked up under its own name, then under the mangled name of a
// runner-native function (RValue&, CInstance*, CInstance*, int, RValue*), which gets call kind 2
// and the argument values unconverted. Plain functions take up to 16 doubles, or up to 4
// parameters each a double or a text, and return a double or a text.
//
// Slots are never removed: closing a library keeps its records without a handle, and defining
// the function again reopens it in the same slot. Main thread only.
#pragma once

class CInstance;
class IniFile;
struct RValue;

constexpr int DLL_MAX_ARGS = 16;

struct DLL_RFunction {
  char* m_pPath;            // the resolved path the library was opened with (owned)
  void* m_pHandle;          // null once the library has been closed
  char* m_pName;            // the function name as requested (owned)
  void* m_pEntry;
  int m_callKind;           // 0 or 1 plain (identical here), 2 runner-native
  int m_argCount;           // 0..16
  int m_argIsString[DLL_MAX_ARGS];
  int m_resultIsString;
};

// The number of records defined so far.
extern int function_number;

// Opens the library of that name from the save area, the bundle or the executable's folder; the
// resolved path goes to path (size bytes, callers pass 1024). An already open path is reused.
// Null on failure, after "error trying to load <path> - <reason>" on the release console.
void* TryLoadModule(const char* name, char* path, int size);

// Defines a function of a library: its slot, or -1 (more than 16 arguments, a text among five or
// more, no library, no symbol). A function already defined from the same path reuses its slot.
// A name containing "RegisterCallbacks" is called at once with the runner's four async callbacks.
int DLL_Define(const char* library, const char* name, int callKind, int argCount, const int* argIsString,
               bool resultIsString);
// Calls the function of that library with one text argument; 0 when it was found and called.
int DLL_CallInitFunction(const char* library, const char* name, const char* argument);
// For every section of the options that has "PreGraphicsInitFile", in file order: calls
// "PreGraphicsInitialisation" of that library with the section's "PreGraphicsInitArg" (or "").
void DLL_PreGraphicsInit(IniFile* options);
// The record of a slot, or null.
DLL_RFunction* DLL_GetFunc(int slot);
// Calls a defined function. The result is real 0 whenever nothing is called: an undefined slot, a
// closed library, a wrong argument count, or a plain function while "-ext" is in force.
void DLL_Call(CInstance* self, CInstance* other, int slot, int argc, RValue* args, RValue* result);
// The two plain calls: all reals (5 to 16 arguments) and mixed (0 to 4). The _std forms serve
// call kind 1 and do the same.
void Call_Real(int slot, const double* reals, RValue* result);
void Call_Real_std(int slot, const double* reals, RValue* result);
void Call_Normal(int slot, const double* reals, const char* const* texts, RValue* result);
void Call_Normal_std(int slot, const double* reals, const char* const* texts, RValue* result);

// Closes the library every record with exactly this path came from; their calls do nothing until
// the function is defined again.
void DLL_Free(const char* path);
void DLL_Free_All();
void FINALIZATION_Support_DLL();
