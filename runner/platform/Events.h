// The window-system events the shell acts on, as the backend reports them: the backend turns its
// own events into these, one at a time, and the shell's event handler dispatches them. Main thread.
#pragma once

enum class ShellEventType {
  None,
  Quit,          // the application is asked to quit
  WindowClose,   // the user closed the main window
  FocusGained,   // the main window became the key window
  FocusLost,
  Minimised,
  Restored,
  Resized,       // a, b: the new client size
  Moved,         // the window moved (perhaps to another screen)
  MouseEntered,
  MouseLeft,
  // Input. Keys carry the runner's key code (Windows virtual-key numbering) before the game's key
  // map; keys of the keyboard that the runner has no code for are not reported.
  KeyDown,       // a: key, b: 1 when the system repeats a held key, c: the control character the
                 //    key types (127 Backspace, 13 Return, 9 Tab, 27 Escape, 0 for other keys that
                 //    type no text), or -1 when its text arrives as a Text event
  KeyUp,         // a: key
  Text,          // a: one typed character (a Unicode code point)
  MouseMove,     // a, b: the pointer in window points
  MouseDown,     // a: button 1 left, 2 right, 3 middle, 4 and 5 the side buttons; b, c: position
  MouseUp,       // a: button; b, c: position
  Wheel,         // a: +1 turned up (away from the user), -1 down
};

struct ShellEvent {
  ShellEventType type = ShellEventType::None;
  int a = 0, b = 0, c = 0;
};

// Takes the next pending event without waiting; false when none is pending. A text event is one
// code point: text of several characters arrives as several events.
bool Platform_PollEvent(ShellEvent* event);
// Waits for the next event (used while the window is minimised); false on a wait error.
bool Platform_WaitEvent(ShellEvent* event);

// SIGINT and SIGTERM end the run in every state: once installed (first thing at start-up), the
// first of them is handed out by the pollers as one Quit event.
void Platform_InstallQuitSignals();
// True once SIGINT or SIGTERM arrived.
bool Platform_QuitSignalled();
// Kills the runner's box and panel processes (the boxes SDL shows in processes of its own, zenity's
// panel, and what those started) until the threads that show boxes have returned, then reaps what
// it killed, so no box outlives the run; other children of the runner are left alone. For the end
// of every run, however it ended. Called on the main thread; returns within about three quarters
// of a second even when a box's thread does not return.
void Platform_EndChildProcesses();
// Reaps every child process that has ended (one the runner started and nobody waited for, or one
// that came back to it as its descendants' subreaper), so none is handed on as a zombie; live ones
// are left alone. The very last step of the process, after Platform_EndChildProcesses.
void Platform_ReapChildren();
