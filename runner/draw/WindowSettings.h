// The window settings the drawing layer keeps itself (size limits, full-screen flag, the colour
// outside the views, caption, cursor) and the window operations it forwards to the platform shell
// through g_GraphicsShell (GraphicsHost.h): position, size, centring, the client size and the
// displays' visible rectangles. Main thread only.
#pragma once

#include <cstdint>

#include "draw/Window.h"  // the size limits, full-screen flag, caption and cursor kind

// 0xAABBGGRR with alpha forced to 0xFF: drawn outside the views.
extern uint32_t g_OutsideViewColour;
// Set once game code placed the window itself.
extern bool g_DontMoveWindow;
// The editor version the game data was made with; the caption is applied only for 2 or 3 unless
// forced (0 until the header names one).
extern int32_t g_IDE_Version;

// Store the limit (the platform keeps no limits of its own on this system).
void GR_Window_Set_Min_Width(int value);
void GR_Window_Set_Max_Width(int value);
void GR_Window_Set_Min_Height(int value);
void GR_Window_Set_Max_Height(int value);
// Setting also asks the frame loop for a device reset at the next frame.
void GR_Window_Set_FullScreen(bool full);
bool GR_Window_Get_FullScreen();
void GR_Window_Set_Position(int x, int y);
void GR_Window_Center();
int GR_Window_Get_X();
int GR_Window_Get_Y();
// Nothing unless both are positive.
void GR_Window_Set_Size(int w, int h);
// Position, then size, then the window counts as placed by the game.
void GR_Window_Set_Rectangle(int x, int y, int w, int h);
// The window's client size.
int GR_Window_Get_Width();
int GR_Window_Get_Height();
// The number of displays n; *list a C-library block of 8 x n doubles (see GraphicsHost.h).
int GR_Display_Get_Visible_Rects(double x1, double y1, double x2, double y2, double** list);
// Kinds -1 and -5 hide the pointer, every other kind shows it.
void GR_Window_Set_Cursor(int kind);
int GR_Window_Get_Cursor();
// Stored with alpha 0xFF; read back as the low 24 bits.
void GR_Window_Set_Color(uint32_t colour);
uint32_t GR_Window_Get_Color();
// Applied only for editor versions 2 and 3 or when forced; null or empty text is the empty caption.
void GR_Window_Set_Caption(const char* text, bool force);
// The stored caption ("" when none).
const char* GR_Window_Get_Caption();
void FINALIZE_Graphics_Window_Settings();
