// The overlay's page flags and the pages handed to it; see OverlayPages.h.
#include "core/OverlayPages.h"

uint8_t GraphicsPerf::ms_DisplayFlags = 0;
OverlayPage GraphicsPerf::ms_AudioDebugDraw = nullptr;
OverlayPage GraphicsPerf::ms_AudioSyncDebugDraw = nullptr;
