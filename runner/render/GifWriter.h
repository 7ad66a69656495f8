// Animated GIFs built frame by frame: a table of giflib encoders indexed by the id game code
// holds, each writing into a growable buffer (BufferTable.h) through WriteGif. Every GIF has the
// fixed 256-colour palette (8 levels of red and green, 4 of blue) as its global map; a frame either
// maps its pixels onto it or gets a palette of its own from the NeuQuant quantiser. Frames loop
// forever and carry their delay in a graphics control block. Main thread only.
#pragma once

#include <cstdint>

struct GifFileType;

// The fixed palette's index of a pixel of red r, green g and blue b.
inline int Gif_FixedIndex(int r, int g, int b) { return (r >> 5) * 32 + (g >> 5) * 4 + (b >> 6); }

// Why a GIF of that screen size cannot be made, or null when it can. A side is at most 65535 (the
// format's sizes are 16-bit), and a frame at most 8192 x 8192 pixels, the largest surface a frame
// is taken from: every frame is kept whole until the GIF is saved, and an own-palette frame needs
// five bytes a pixel while it is quantised.
const char* Gif_SizeFault(int width, int height);
// A new GIF of the screen size and background index; its id, or -1 for a size Gif_SizeFault
// refuses or when giflib refuses.
int Gif_Open(int width, int height, int backgroundIndex);
// The encoder of an open GIF, or null for a bad id or an empty slot.
GifFileType* Gif_Get(int id);
// Appends a frame of the screen size from sw x sh pixels (red in the low byte) placed at (-x, -y)
// of the frame; screen pixels the source does not cover keep the background index (own palette:
// black before quantising). The delay is in hundredths of a second. An own-palette frame of 502
// pixels or fewer reports "Gif too small" (a runtime error) first. False for a bad id.
bool Gif_AddFrame(int id, const uint32_t* pixels, int sw, int sh, int x, int y, int delay, bool ownPalette);
// Writes the whole file into the GIF's buffer, closes the encoder and frees the slot; the buffer's
// id, or -1 for a bad id.
int Gif_Finish(int id);
// A free slot of the table, growing it (doubling, from 1) when none is free.
int AllocGif();
