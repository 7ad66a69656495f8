// The pages of the performance overlay that a layer beside the drawing layer draws (the audio
// engine's debug and sync-group pages). The overlay (draw/GraphicsPerf.cpp) owns the flag word
// that selects its pages and draws each page through the canvas below; the page's owner hands its
// page over at start-up and may show or hide it through the flags. Main thread only.
#pragma once

#include <cstdint>

// What a page draws with, in screen pixels: the overlay's line step, the width of text in its
// font (at most max characters), outlined text (returning its width + 2) and filled boxes.
struct OverlayCanvas {
  int32_t lineHeight;
  int (*textWidth)(const char* text, int max);
  int (*print)(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...);
  void (*rectangle)(float x, float y, float w, float h, uint32_t colour);
};
using OverlayPage = void (*)(const OverlayCanvas& canvas);

namespace GraphicsPerf {

// 0x01 version panel, 0x02 frame bars and frame-rate line, 0x08 debug menu (inside the panel),
// 0x10 audio debug page, 0x20 audio sync-group page.
extern uint8_t ms_DisplayFlags;
// The audio engine's debug page (drawn while flag 0x10 is set) and its sync-group page (flag
// 0x20); null draws nothing.
extern OverlayPage ms_AudioDebugDraw;
extern OverlayPage ms_AudioSyncDebugDraw;

}  // namespace GraphicsPerf
