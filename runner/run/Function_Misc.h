// The miscellaneous built-in family, registered in one fixed order by InitMiscFunctions: running
// events on demand (Function_Event.h), native library functions (the shell's external-library
// family, through run's start-up hooks), the window handles, debug output and commands
// (Function_Debug.h), alarms, variables by name (of the global object, of instances and of
// structs; Function_MiscVariable.cpp), the collector's rows, the clipboard, the game speed and
// extension options. This file holds the registration and the rows no other file holds. Main
// thread only.
#pragma once

class CInstance;
struct QZRValue;
struct RValue;

// Registers the family in table order ("Misc.." position of InitKQLFunctions).
void InitMiscFunctions();
// The action family's hook: registers nothing.
void InitActionFunctions();
// The variable_ rows (Function_MiscVariable.cpp), registered at their place by InitMiscFunctions.
void InitMiscVariableFunctions();

// Direct entries for compiled code; each does what its built-in does.
void QZKQL_variable_struct_set(CInstance* self, CInstance* other, QZRValue& target, const QZRValue& name,
                               const QZRValue& value);
void QZKQL_variable_struct_remove(CInstance* self, CInstance* other, const QZRValue& target, const QZRValue& name);
