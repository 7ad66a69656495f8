// The working handlers of the platform family, for its registration (Zuva_Functions.cpp): the
// queries in Function_ZuvaQuery.cpp, the services in Function_ZuvaService.cpp. Each has the built-in
// handler signature; one that sets no result leaves the value the call bridge gave it.
#pragma once

#include "core/ValueFwd.h"

#define ZUVA_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Virtual keys.
ZUVA_HANDLER(F_IO_AddVirtualKey);
ZUVA_HANDLER(F_IO_DeleteVirtualKey);
ZUVA_HANDLER(F_IO_ShowVirtualKey);
ZUVA_HANDLER(F_IO_HideVirtualKey);
// Pointer devices, tilt and keypad.
ZUVA_HANDLER(F_Zuva_MouseCheckButton);
ZUVA_HANDLER(F_Zuva_MouseCheckButtonPressed);
ZUVA_HANDLER(F_Zuva_MouseCheckButtonReleased);
ZUVA_HANDLER(F_Zuva_MouseX);
ZUVA_HANDLER(F_Zuva_MouseY);
ZUVA_HANDLER(F_Zuva_MouseXRaw);
ZUVA_HANDLER(F_Zuva_MouseYRaw);
ZUVA_HANDLER(F_MouseXToGUI);
ZUVA_HANDLER(F_MouseYToGUI);
ZUVA_HANDLER(F_Zuva_GetTiltX);
ZUVA_HANDLER(F_Zuva_GetTiltY);
ZUVA_HANDLER(F_Zuva_GetTiltZ);
ZUVA_HANDLER(F_Zuva_IsKeypadOpen);
// Display, GUI size and the application surface.
ZUVA_HANDLER(F_Zuva_GetDPIX);
ZUVA_HANDLER(F_Zuva_GetDPIY);
ZUVA_HANDLER(F_Zuva_SetGUISize);
ZUVA_HANDLER(F_Zuva_SetGUIMaximise);
ZUVA_HANDLER(F_Zuva_GetGUIWidth);
ZUVA_HANDLER(F_Zuva_GetGUIHeight);
ZUVA_HANDLER(F_AppSurfaceEnable);
ZUVA_HANDLER(F_AppSurfaceIsEnabled);
ZUVA_HANDLER(F_KQLApplicationSurfaceDrawEnable);
ZUVA_HANDLER(F_ApplicationGetPos);
// The operating system.
ZUVA_HANDLER(F_Zuva_OsGetInfo);
ZUVA_HANDLER(F_Zuva_GetConfig);
ZUVA_HANDLER(F_Zuva_GetLanguage);
ZUVA_HANDLER(F_Zuva_GetRegion);
ZUVA_HANDLER(F_Zuva_RequestPermission);
ZUVA_HANDLER(F_Zuva_CheckPermission);
ZUVA_HANDLER(F_Zuva_OSPauseEvent);
ZUVA_HANDLER(F_Zuva_OSHasFocus);
ZUVA_HANDLER(F_Zuva_IsNetworkConnected);
ZUVA_HANDLER(F_Zuva_PowersaveEnable);
ZUVA_HANDLER(F_Zuva_LockOrientation);
ZUVA_HANDLER(F_Zuva_GetTimer);
ZUVA_HANDLER(F_Zuva_GetPlatform);
ZUVA_HANDLER(F_Zuva_GetDevice);
ZUVA_HANDLER(F_Zuva_GetCPUDetails);

// URLs.
ZUVA_HANDLER(F_Zuva_OpenURL);
ZUVA_HANDLER(F_Zuva_OpenURL_ext);
ZUVA_HANDLER(F_Zuva_OpenURL_full);
ZUVA_HANDLER(F_Zuva_GetDomain);
// Base64 and digests.
ZUVA_HANDLER(F_Zuva_Base64Encode);
ZUVA_HANDLER(F_Zuva_Base64Decode);
ZUVA_HANDLER(F_Zuva_MD5Utf8);
ZUVA_HANDLER(F_Zuva_MD5Unicode);
ZUVA_HANDLER(F_Zuva_MD5File);
ZUVA_HANDLER(F_Zuva_SHA1Utf8);
ZUVA_HANDLER(F_Zuva_SHA1Unicode);
ZUVA_HANDLER(F_Zuva_SHA1File);
// Cloud, ratings and analytics.
ZUVA_HANDLER(F_Zuva_CloudFileSave);
ZUVA_HANDLER(F_Zuva_CloudStringSave);
ZUVA_HANDLER(F_Zuva_CloudSynchronise);
ZUVA_HANDLER(F_Zuva_LeaveRating);
ZUVA_HANDLER(F_Zuva_AnalyticsEvent);
ZUVA_HANDLER(F_Zuva_AnalyticsEventExt);
// Video, input playback and the rest.
ZUVA_HANDLER(F_Zuva_VideoStatus);
ZUVA_HANDLER(F_pvn_record_input_playback);
ZUVA_HANDLER(F_pvn_save_input_playback);
ZUVA_HANDLER(F_pvn_input_playback);
ZUVA_HANDLER(F_KQLReleaseMode);
ZUVA_HANDLER(F_CodeIsCompiled);

#undef ZUVA_HANDLER
