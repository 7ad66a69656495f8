// The platform built-in family: the queries about the machine, the display and the input devices
// (Function_ZuvaQuery.cpp), the URL, digest, cloud, analytics and input-playback services
// (Function_ZuvaService.cpp), and the names of other platforms and of services this platform lacks,
// bound to two silent stubs. InitZuvaFunctions registers them all in one fixed order, since
// compiled code binds built-ins by index; the stub tables stand in Zuva_Functions.cpp.
//
// The family also owns the per-step pause bookkeeping behind os_is_paused and the six read-only
// platform variables (os_type, os_device, os_version, os_browser, browser_width, browser_height).
// Main thread only.
#pragma once

#include <cstdint>

#include "core/ValueFwd.h"

// Registers the family (working names, real-0 names and not-supported names interleaved in their
// fixed order), then the object runtime's internal built-ins (InitJavaScriptFunctions).
void InitZuvaFunctions();

// The pause flag os_is_paused reports; set for exactly one step after the window lost the focus
// (g_OSPauseEventRaised) and the focus did not come back before that step.
extern bool g_OSPauseEvent;
// The step's part (after the input update): the platform's per-step hook, then the pause
// bookkeeping. UpdateOSEvents is the bookkeeping alone.
void UpdateZuvaFunctions();
void UpdateOSEvents();
// Raises the pause for the next step (the platform layer's entry).
void RaiseOSPauseEvent();
// With true raises the pause; with false clears the raised and pause flags and, unless a debugger
// is awaited or connected, the run loop's paused flag.
void RaiseOSPauseEvent_Metro(bool raise);
// At shut-down: the platform's quit hook (nothing here).
void QuitZuvaFunctions();

// The completion routine handed to the cloud service with each save or synchronise: logs the
// reply, builds the event's map ("id", "errorString", "resultString", "status", "description":
// the description is the reply's bytes before its data offset, the result or error text the bytes
// from it) and returns the event kind 67. No cloud service exists here, so nothing calls it yet.
struct HTTP_REQ_CONTEXT;
int CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* userData, int* mapId);

// The platform id the game branches on (1), for the runner's own use.
int Zuva_GetPlatform_DoWork();

// Raw pointer position of devices 0 to 9 in window pixels; 0 for other devices.
int GetRawMouseX(int device);
int GetRawMouseY(int device);
// A window point in GUI coordinates through the screen-to-GUI matrix, without rounding.
void ConvertRawToGUI(float x, float y, float* guiX, float* guiY);

// The 16-bit units the unicode digests cover: each character below 0x10000 is one unit, each above
// it two (its low 16 bits, then the rest). Count, then write them and a terminating zero unit.
int CountNum16BitChars(const char* text);
void ConvertQZWCharToUint16(const char* text, int length, uint16_t* units);

// The stubs: real 0; real -1 (nothing printed); a string value with no text.
void F_StubFuncReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Platform_Function_Not_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StubFuncString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
