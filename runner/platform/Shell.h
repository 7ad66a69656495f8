// The platform shell's services behind run's shell hooks (run/ShellHooks.h, filled by
// ShellHooks.cpp): message processing, the per-step platform hook, gamepads, virtual keys, the
// save-area and executable paths, and the platform's built-in variables. The display figures the
// frame timing reads and the window's visibility live in render (render/ViewPresent.h).
//
// The window system's events are taken by the shell's own loop between ticks, so ProcessMessages
// has nothing to do. The per-step hook and the variables are the platform family's
// (Zuva_Functions.h), the push queue Push.h's. Main thread only.
#pragma once

#include "render/ViewPresent.h"

void ProcessMessages();
// Per-step platform services: the pause bookkeeping (Zuva_Functions.cpp).
void UpdateZuvaFunctions();
// Posts a "gamepad discovered" event for every connected pad (Gamepad.cpp).
void GamePadRestart();
// Delivers queued push events (none are delivered here; Push.cpp).
void Push_DispatchEvents();
// The virtual keys' frame drawing and room-end reset (VirtualKeys.cpp).
void IO_Render();
void DeleteAllVirtualKeys();

// The folder prefix of the save area, ending in "/", and the executable's path
// (PlatformServices.cpp).
const char* GetSavePrePend();
const char* GetExeName();

// Registers the six platform rows (os_type, os_device, os_version, os_browser, browser_width,
// browser_height); called at the end of the global built-in variables.
void InitZuvaBuiltInVariables();
