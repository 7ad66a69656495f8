// The platform shell's services that the step, the main loop, room changes and the built-in
// variables call, as hooks the shell fills (platform/ShellHooks.cpp, linked into every executable
// that links the runner). Each does nothing (or answers empty) until then, so the run layer works
// without a shell. The input state they fill lives in run (InputState.h); the window's display
// figures in render (render/ViewPresent.h). Main thread only.
#pragma once

class IBuffer;
// The empty virtual keys' block.
void WriteNoVirtualKeys(IBuffer* buffer);

struct ShellRunHooks {
  // Per step, first thing: the input update (edges cleared, the view's capture, gamepads, virtual
  // keys and the recorder copied into run's input state), then the platform family's pause
  // bookkeeping.
  void (*startStepInput)() = [] {};
  void (*updatePlatform)() = [] {};
  // Per step, after the other asynchronous events: delivers queued push events.
  void (*dispatchPushEvents)() = [] {};
  // Whether the game has gesture handlers; when it has, the mouse stage first runs the gesture
  // pass (touches, recognisers and the events they raise). At quit: every gesture is destroyed.
  bool (*usesGestures)() = [] { return false; };
  void (*handleGestures)() = [] {};
  void (*cleanGestures)() = [] {};
  // The window system's pending messages (taken between ticks by the shell's own loop).
  void (*processMessages)() = [] {};
  // Whether the shell's own message window is up (the game is paused under it until it goes);
  // may be asked from the debugger's thread while a dialog blocks the main thread.
  bool (*messageWindowShown)() = [] { return false; };
  // After the step's frame: draws the on-screen virtual keys. At a room's end: deletes them.
  void (*drawVirtualKeys)() = [] {};
  void (*deleteVirtualKeys)() = [] {};
  // At a game restart: posts a "gamepad discovered" event for every connected pad.
  void (*restartGamepads)() = [] {};
  // The folder prefix of the save area, ending in "/", and the executable's path.
  const char* (*savePrePend)() = [] { return ""; };
  const char* (*exeName)() = [] { return ""; };
  // The virtual keys' block of a saved game (its marker 852, the slot count, 44 bytes a slot):
  // written, and read back (false when the block does not start with the marker). Without a
  // shell the block holds no keys.
  void (*serialiseVirtualKeys)(IBuffer* buffer) = WriteNoVirtualKeys;
  bool (*deSerialiseVirtualKeys)(IBuffer* buffer) = [](IBuffer*) { return true; };
};
extern ShellRunHooks g_ShellRunHooks;
