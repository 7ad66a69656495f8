// The global built-in variables: the game, the running room, the script call's arguments, input,
// time, events and errors (room, score, argument0, mouse_x, current_time, room_speed ...), and the
// rows other subsystems own (room/VariableRoomView.h; the shell's through run/Startup.h's hooks)
// at their places. They follow the instance rows (VariableInstance.cpp) in the built-in table;
// InitGlobalVariables registers them. Main thread only.
#pragma once

struct RValue;

// The arguments of the running script call and their number (set around byte-code script calls;
// compiled scripts receive theirs directly).
extern RValue* Argument;
extern int g_ArgumentCount;
// Whether the game set show_score itself (kept in saved games).
extern bool Score_ShowCaptionSet;

// The instance rows, from x to sequence_instance (VariableInstance.cpp).
void InitLocalVariables();
// Marks where the global rows start and registers the global rows present in this runner.
void InitGlobalVariables();

// Sets g_pWorkingDirectory once from the data file's path (up to and including its last
// separator; empty without one) and logs it.
void SetWorkingDirectory();
// out becomes a string of path, with "/" appended unless it already ends in "/" or "\".
void CreateDirectoryWithTrailingSlash(RValue* out, const char* path);

