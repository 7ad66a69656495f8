// The per-step input update that fills the runner's input state (run/InputState.h), with the
// input's start-up, options and shut-down.
//
// Once per step IO_Start_Step clears the one-step edges, copies the view's capture
// into the step's state, updates the gamepads (GamepadBackend.h), merges the on-screen virtual
// keys and lets the input recorder record or replay the frame; raw playback from the command line
// replaces all of that, raw recording appends the result. Main thread.
#pragma once

#include "run/InputState.h"

class IniFile;

// Start-up (the second pass), options and shut-down (the end of the game).
void IO_Init();
void IO_Setup(IniFile* ini);
void IO_Quit();

// Per step: see the file comment.
void IO_Start_Step();
// The live part alone (view copy, virtual keys, recorder), without clearing edges.
void IO_Update();
// The copy from the view's capture (device 0).
void IO_UpdateM();
