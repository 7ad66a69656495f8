// The platform shell's services that the run loop calls: message processing, the per-step platform
// hook, gamepads, virtual keys, the display figures the frame timing reads, the window's
// visibility, the save-area and executable paths, and the platform's built-in variables.
//
// The window system's events are taken by the shell's own loop between ticks, so ProcessMessages
// has nothing to do; the per-step platform hook has no effect yet. Main thread only.
#pragma once

// The display refresh rate in Hz (60 until the window's display reports one) and the number of
// vertical blanks the shell waits for before flipping (0 until the main loop's frame timing
// chooses it, so the splash frames before the first game frame do not wait).
extern double g_DisplayRefresh;
extern int g_SyncInterval;
// The window is visible (mouse events only then).
extern bool g_Visible;

void ProcessMessages();
// Per-step platform services.
void UpdateZuvaFunctions();
// Posts a "gamepad discovered" event for every connected pad (Gamepad.cpp).
void GamePadRestart();
void Push_DispatchEvents();
// The virtual keys' frame drawing and room-end reset (VirtualKeys.cpp).
void IO_Render();
void DeleteAllVirtualKeys();
// Whether the game uses gesture events.
bool UsesGestures();

// The folder prefix of the save area, ending in "/", and the executable's path
// (PlatformServices.cpp).
const char* GetSavePrePend();
const char* GetExeName();

// Registers the six platform rows (os_type, os_device, os_version, os_browser, browser_width,
// browser_height); called at the end of the global built-in variables.
void InitZuvaBuiltInVariables();
