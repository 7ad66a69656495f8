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
};

struct ShellEvent {
  ShellEventType type = ShellEventType::None;
  int a = 0, b = 0;
};

// Takes the next pending event without waiting; false when none is pending.
bool Platform_PollEvent(ShellEvent* event);
// Waits for the next event (used while the window is minimised); false on a wait error.
bool Platform_WaitEvent(ShellEvent* event);
