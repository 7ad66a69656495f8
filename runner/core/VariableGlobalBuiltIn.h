// The global built-in variables: the game, the running room, the script call's arguments, input,
// time, events and errors (room, score, argument0, mouse_x, current_time, room_speed ...), and the
// room background and view rows (VariableRoomView.cpp). They follow the instance rows in the
// built-in table; InitGlobalVariables (core/VariableBuiltIn.h) registers them. Main thread only.
#pragma once

struct RValue;

// The arguments of the running script call and their number (set around byte-code script calls;
// compiled scripts receive theirs directly).
extern RValue* Argument;
extern int g_ArgumentCount;

// Sets g_pWorkingDirectory once from the data file's path (up to and including its last
// separator; empty without one) and logs it.
void SetWorkingDirectory();
// out becomes a string of path, with "/" appended unless it already ends in "/" or "\".
void CreateDirectoryWithTrailingSlash(RValue* out, const char* path);

// Registers the background and view rows (in the table's order, between room_persistent and
// mouse_x).
void InitRoomBackgroundViewVariables();
