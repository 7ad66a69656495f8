// The performance overlay: named, coloured timing blocks that any stage of the frame opens and
// closes (Push / Pop), and a debug overlay drawn in screen space over the finished frame: a bar
// per timed block, a frame-rate line, a version panel with a small debug menu opened by tapping
// screen corners in sequence, and the audio engine's debug views. It prints with its own bitmap
// font (the debug font image of the built-in resource disk). Fixed arrays, no allocation.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/OverlayPages.h"

struct Texture;

// The frame rate the overlay's end of frame measured last (1,000,000 / frame time); fps_real.
extern float g_curRoomFPS;
// The debug font texture (resource disk entry 15, 256 x 128); null until the overlay starts.
extern Texture* g_pDebugFont;

namespace GraphicsPerf {

// ms_DisplayFlags, the flag word that selects the pages, and the pages other layers draw:
// core/OverlayPages.h.
// +1 at every end of frame; caches stamp their entries with it.
extern int32_t ms_frameCount;
// Microseconds spanned by the full width of the frame bars.
extern float ms_Resolution;
// Line step of overlay text: the at sign's height in the debug font plus 2.
extern int32_t ms_heightFont;

// What the overlay reads of the game: the pointer and its taps through the window
// (WindowView.h), the size it maps the pointer onto through the running room (DrawWorld.h), the
// pause flag (GraphicsHost.h), and the game's name, version and data-file size as the loader set
// them (data/DataFileBase.h).

void Init();
void Quit();
void BeginFrame();
void Push(uint32_t colour, const char* label);
void Pop();
void EndFrame();
void BeginDebugDraw();
void EndDebugDraw();
void SetDebugFont();
void HandleInput();
void DisplayFPS(float rate);
void DisplayVersionInfo();
// The version panel's game line, "Game : <name> v<major>.<minor>", into buffer; false, writing
// nothing, while the game has no name.
bool GameVersionLine(char* buffer, size_t size);
void DisplayAudio();
void DisplayAudioSync();
void DisplayConsole();
void DisplayXBGameChat();

// Draws at most max characters at scale (sx, sy); returns the width drawn.
int Print(float x, float y, float sx, float sy, uint32_t colour, const char* text, int max);
void printf(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Outlined text; returns its width + 2.
int oprintf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void cprintf(float y, int width, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
void coprintf(float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Wrapped at the device width; an x of 0x81234567 centres each line; returns the last line's width.
int oprintf_wrap(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int oprintf_wrap_decode(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
int strwidth(const char* text, int max);
void RenderRectangle(float x, float y, float w, float h, uint32_t colour);
void BuildPerfDisplay();
void GenerateMemoryPerf();
// One memory bar after the previous one (x advances), y 30 to 40.
void AddMemoryBar(int64_t size, uint32_t colour, float* x);
// One frame-bar quad from x0 to x1, y 10 to 20.
void AddPerfBar(uint32_t colour, float x0, float x1);

// Tap helpers: one step of a tap sequence on the 10 x 10 grid (true when it completes) and a
// test of the overlay mouse position against an open rectangle.
bool CheckSequence(int& counter, const int (*sequence)[3], int length);
bool CheckInRect(int x, int y, int w, int h);

// For tests: blocks recorded this frame, the open depth, a block's label, its start and end in
// microseconds (and setting them; block 0's start is the frame's start).
int BlockCount();
int OpenDepth();
const char* BlockLabel(int index);
void BlockTimes(int index, int64_t* start, int64_t* end);
void SetBlockTimes(int index, int64_t start, int64_t end);

}  // namespace GraphicsPerf
