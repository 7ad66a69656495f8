// What the shell asks of the operating system beyond the window: message boxes, opening URLs, the
// user's language and region, the system's version, network reachability and the executable's
// path. The backend in platform/<os>/ answers. Main thread only.
#pragma once

// Shows a blocking message box on the real display; false when none could be shown.
bool Platform_ShowMessageBox(const char* title, const char* text);
// Opens a message box with 1 to 3 buttons on its own thread and returns at once, so the frames go
// on while it is up. The first button answers Return, the last Escape. False (and nothing shown)
// with no real display, in a headless run or while another such box is up.
bool Platform_OpenMessageBox(const char* title, const char* text, const char* const* buttons, int count);
// The index of the button that closed the box opened last, handed out once; -1 while it is up or
// when no answer is waiting. A box that could not be shown answers with its last button.
int Platform_TakeMessageBoxAnswer();
// Hands the URL to the desktop's opener, started without a shell and detached from the runner (it
// and what it starts are not the runner's children); false when it could not start.
bool Platform_OpenURL(const char* url);
// The user's preferred language ("en_GB.UTF-8" style texts); empty when the system names none.
const char* Platform_LanguageTag();
// The system's version numbers (0 for parts it does not report).
void Platform_SystemVersion(int* major, int* minor, int* patch);
// True when some network interface other than loopback is up and has an address.
bool Platform_NetworkReachable();
// The running executable's full path (empty when it cannot be read).
const char* Platform_ExecutablePath();
// The folder an XDG base-directory variable names (XDG_DATA_HOME, XDG_RUNTIME_DIR, ...); null when
// it is unset, empty or relative: the base-directory rules have a relative value ignored.
const char* Platform_XdgFolder(const char* variable);
