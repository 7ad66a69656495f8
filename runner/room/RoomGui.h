// Presentation of the application surface and the cursor quad. After the room is drawn the
// application surface is presented in the window (stretched over it, or fitted inside it with its
// aspect kept), and the GUI draw events run in GUI space (draw/GuiView.h). Main thread only.
#pragma once

#include <cstdint>

#include "draw/Window.h"
#include "particles/ParticleShapes.h"  // g_MouseCursor, made with the particle shapes
#include "draw/GuiView.h"

struct Texture;

// The part of the window the application surface was last presented in. The screen-to-GUI matrix
// (g_ScreenToGUITransform, draw/GuiView.h) is rebuilt whenever the GUI view is set; the client
// offset is the window's (draw/Window.h).
extern int32_t g_Display_x1, g_Display_y1, g_Display_x2, g_Display_y2;

// Draws the surface into (x, y, width, height) of the current target, fitted with its aspect kept
// when asked. Presenting turns culling, depth, lighting, fog, blending, alpha test and stencil off
// on the device, records where the surface went (g_Display_*) and re-applies every render state
// afterwards. Nothing when the application surface has no texture. The seventh argument has no
// effect.
void RenderSurface_AspectAdjusted(int surface, int x, int y, int width, int height, bool keepAspect, bool unused,
                                  bool presenting);
// A 64 x 64 quad of the cursor texture centred on (x, y) at z 1.
void DrawHardwareCursor(float x, float y, float alpha);
