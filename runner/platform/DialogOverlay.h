// The text-input and login panels on screen, and the developer download's two panels
// (DownloadPanels.h), which follow the same rules: the settings panel's fields are the host and the
// port, and Return presses its OK; the download panel has only its buttons (Change settings, Exit)
// and takes no keys. The window system here has no text-entry box, so
// while either panel is up it is drawn in the game's window over the finished frame and takes the
// keyboard and the mouse buttons, as a modal panel with the focus would: typed text goes into the
// field with the focus, Backspace deletes its last character, Tab moves between the login panel's
// two fields, Return presses OK and Escape presses Cancel (Exit on the text-input panel), and a
// click on a button presses it or on a field gives it the focus. The game sees none of those events
// while a panel is up; pointer movement still reaches it. Main thread only.
#pragma once

struct ShellEvent;

// Where the panel on screen lies in a width x height window (pixels, y down).
struct DialogOverlayRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
struct DialogOverlayLayout {
  DialogOverlayRect panel, ok, cancel;  // cancel is empty on the download's settings panel
  DialogOverlayRect progress;           // the download panel's progress bar (empty on others)
  DialogOverlayRect fields[2];
  int fieldCount = 0;  // 1 for the text-input panel, 2 for the login panel
};

// The layout of the panel on screen; false when neither panel is up.
bool DialogOverlay_Layout(int width, int height, DialogOverlayLayout* out);
// Gives the event to the panel on screen (pointer positions in the same pixels as the layout);
// true when the event was the panel's, false when no panel is up or the event is not one it takes.
bool DialogOverlay_HandleEvent(const ShellEvent& event, int width, int height);
// Draws the panel on screen over the frame in a width x height window; nothing when none is up or
// the graphics device has not started.
void DialogOverlay_Draw(int width, int height);
// Which field has the focus: 0 the text or the user name, 1 the password.
int DialogOverlay_Focus();
