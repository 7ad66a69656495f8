// The miscellaneous built-in family: running events on demand, native library functions, debug
// output and debug commands, variables by name (of the global object, of instances and of
// structs; Function_MiscVariable.cpp), alarms, the game speed and extension options. Compiled game
// code reaches some of them through the direct entries below. Main thread only.
#pragma once

class CInstance;
struct QZRValue;
struct RValue;

// Debug flags that debug_event sets and no other unit reads.
extern bool g_fJSIgnoreBadRefs;
extern bool g_ForceBreakOnError;

// Registers the family in table order ("Misc.." position of InitKQLFunctions).
void InitMiscFunctions();
// The action family's hook: registers nothing.
void InitActionFunctions();
// The variable_ rows (Function_MiscVariable.cpp), registered at their place by InitMiscFunctions.
void InitMiscVariableFunctions();

// show_debug_message's printing: the text on the release console, in pieces of 1023 bytes when it
// is longer than 1024.
void ShowDebugMessage(const char* text);

// Direct entries for compiled code; each does what its built-in does.
void QZKQL_event_inherited(CInstance* self, CInstance* other);
void QZKQL_event_perform(CInstance* self, CInstance* other, int type, int subtype);
void QZKQL_event_perform_async(CInstance* self, CInstance* other, int type, int map);
void QZKQL_event_user(CInstance* self, CInstance* other, int n);
void QZKQL_event_object(CInstance* self, CInstance* other, int object, int type, int subtype);
void QZKQL_show_debug_message(const QZRValue& value);
void QZKQL_variable_struct_set(CInstance* self, CInstance* other, QZRValue& target, const QZRValue& name,
                               const QZRValue& value);
void QZKQL_variable_struct_remove(CInstance* self, CInstance* other, const QZRValue& target, const QZRValue& name);
