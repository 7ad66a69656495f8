// The graphics state front: the GR_D3D_ operations that open and close the device at the drawing
// region's size, set the viewport and the view area (the room rectangle shown, with its look-at
// view and orthographic projection), switch common render and sampler states through g_States
// (never straight to GL; none of the state setters submits the batch), bracket frames, reset the
// device and read a pixel back. Also keeps the room extents visible through the view area and
// their copy mapped into the current world matrix's space, which culling reads.
// Main thread only.
#pragma once

#include <cstdint>

struct Texture;

// The drawing region: the size the window and the default view were opened at (never larger
// than the display).
extern int32_t region_width, region_height;
// The viewport last set, in pixels (kept by the device layer's SetViewPort).
extern int g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH;
// The view area last set: room-space rectangle and angle in degrees (-1 each at start).
extern float g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH, g_ViewAreaA;
// Room-space rectangle visible through the view area (left, top, right, bottom), and the same
// mapped through the inverse world matrix and truncated to whole numbers.
extern float g_roomExtents[4];
extern float g_transRoomExtents[4];
extern bool g_transRoomExtentsDirty;
// Texture-table index of a 1 x 1 opaque white texture (-1 none) and that slot's texture, so that
// primitives can hand it to the batch without a lookup.
extern int32_t g_SolidWhiteTexture;
extern Texture* g_SolidWhiteTexturePtr;
// Description of the last projection built (set by every projection; read by nothing here).
extern bool g_ProjIsOrtho;
extern float g_ProjNear, g_ProjFar;

// Device life cycle. GR_D3D_Init returns what the device's OpenWindow returned.
bool GR_D3D_Init(void* window, int width, int height, int flags);
void GR_D3D_Settings_Init();
void GR_D3D_PartialReset();
bool GR_D3D_Reset();
void GR_D3D_End();
// Frame brackets: false (and nothing) while the device is closed.
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
bool GR_D3D_Refresh();
// The back buffer's pixel word at (x, y) (window coordinates); 0 when the read fails.
uint32_t GR_D3D_GetPixel(int x, int y);
void _CreateBlankTexture();
void _DestroyBlankTexture();

// Geometry.
void GR_D3D_Set_Region(int width, int height);
void GR_D3D_Get_Region(int& width, int& height);
void GR_D3D_Set_View_Port(int x, int y, int w, int h);
void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle);
// The view-area part of GR_D3D_Set_View_Area without its projection: records the area
// (g_ViewArea*) and the room extents it covers.
void SetViewArea(float x, float y, float w, float h, float angle);
// Called whenever the world, view or projection matrix changes.
void DirtyRoomExtents();
void UpdateTransRoomExtents();

// States (pending values in g_States).
void GR_D3D_Set_Blend(int mode);
void GR_D3D_Set_Blend_Ext(int src, int dest);
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Shading(bool smooth);
void GR_D3D_Set_Fog(bool on, uint32_t colour, int16_t start, int16_t end);
bool GR_D3D_Get_Alpha_Test_Enable();
void GR_D3D_Set_Alpha_Test_Ref(uint32_t ref);
uint32_t GR_D3D_Get_Alpha_Test_Ref();
void GR_D3D_Set_Alpha_Test_Func(uint32_t func);
uint32_t GR_D3D_Get_Alpha_Test_Func();
void GR_D3D_Set_Texture_Interpolation(bool linear);
void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear);
bool GR_D3D_Get_Texture_Interpolation();
void GR_D3D_Set_Texture_Repeat(bool repeat);
void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat);
bool GR_D3D_Get_Texture_Repeat();
bool GR_D3D_Get_Texture_Repeat_Ext(int stage);
// Submits the batch first.
void GR_D3D_Set_Texture_Blending(bool on);
void _SetFogDistances();
