// The window layer of the shell: the game's initial window options, the content size fitted to
// the screen, resizes by the game and by the user, full screen (the desktop's own mode, switched at
// once), the cursor, window and pointer positions, display queries and the title. The runner's
// window functions and the start-up pass reach it through the entry points below. Main thread only.
#pragma once

extern bool g_FS_Flags_AllowDockAndMenuPopup;  // screen flag bit 8
extern bool PassedInitialSetup;                // the window options were applied once
extern bool g_TransitioningToFullScreen;
extern bool g_NeedsResizeAfterFullScreen;      // the size changed in full screen; stays set
extern bool g_CursorHidden;                    // the shell hid the system cursor

// Delegate side.
void setWindowOptions();
// Fits the header's wanted size into the window's screen and sets the content size (printed as
// "Setting content size to %f %f\n" on standard output).
void setContentSize();
void updateRoomSize();
void mainWindowResized(int width, int height);
void toggleFullScreen();
void safeToggleFullScreen();
void hideMouseCursor();
void showMouseCursor();
void mouseEntered();
void mouseExited();
void propagateGameName(const char* name);
void propagateCopyright(const char* text);
const char* DisplayedGameName();

// Entry points of the runner.
void DisplayMainWindow();
void CreateDesktopWindow(int width, int height);
void qzDestroyWindow(void* window);
void SetWindowSize(int width, int height);
void SetWindowPosition(int x, int y);
void Window_Center();
int GetWindowX();
int GetWindowY();
void SetMousePosition(int x, int y);
void HideMouseCursor();
void ShowMouseCursor();
void MacExitFullScreen();
void GraphicsResetM();
// For each screen 8 doubles (released with free): the overlap of the rectangle with the screen
// (zeros when they do not overlap; a NaN side gives way to the screen's), then the screen's
// rectangle, y measured down from the top of screen 0. Returns the number of screens; with none,
// *out is left alone.
int Display_Get_Visible_Rects(double** out, double left, double top, double right, double bottom);
// "<count>" then ",(bits, dpi x, dpi y, width, height)" per screen; released with free.
char* GetMonitorInfo();
void PropagateGameName(const char* text);
void PropagateCopyright(const char* text);
// Copies `in` without a leading double quote and, when there was one, without its last character.
void RemoveBeginingAndEndQuotes(const char* in, char* out);
