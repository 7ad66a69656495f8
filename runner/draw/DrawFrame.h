// The drawing services the run loop and the room variables call: the graphics frame bracket, the
// device resets, the window cursor, text defaults, the room-extents flag, the mouse position in
// the room, the measured frame rate and the performance overlay's flags.
//
// Until the drawing unit lands these have the least behaviour: frames draw nothing, the mouse sits
// at (0, 0). Main thread only.
#pragma once

#include <cstdint>

void GR_D3D_Start_Frame();
// Ends the frame; flip says whether it is presented.
void GR_D3D_Finish_Frame(bool flip);
void GR_D3D_PartialReset();
void GR_D3D_Reset();
// -1 hides the cursor, 0 is the default arrow.
void GR_Window_Set_Cursor(int kind);
void GR_Text_ResetToDefault();

// Asks for the transformed room extents to be recomputed before they are next used.
void DirtyRoomExtents();
extern bool g_RoomExtentsDirty;

// The position of mouse device 0 to 9 in room coordinates (0 for other devices).
int GR_Window_Views_Mouse_Get_X(int device);
int GR_Window_Views_Mouse_Get_Y(int device);

// The frame rate measured by the performance counters at the end of each frame.
extern float g_curRoomFPS;
// Size of the texture pages run-time fonts are rasterised into (1024 at start).
extern int32_t g_nFontTextureSize;

namespace GraphicsPerf {
// What the performance overlay shows; bit 0x2 is the debug overlay.
extern uint32_t ms_DisplayFlags;
}  // namespace GraphicsPerf
