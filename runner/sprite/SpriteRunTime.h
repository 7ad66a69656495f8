// Sprites made at run time, beside the table operations of Sprite.h (SpriteRunTime.cpp): sprites
// from decoded pixels and alpha-keeping file loads, frames from animated loaders, and clearing a
// sprite in place. Main thread only.
#pragma once

#include <cstdint>

class CSprite;
class IBitmapLoader;

// A sprite from decoded 32-bit pixels (bytes R, G, B, A) cut into a strip of `frames` frames,
// keeping their alpha, named before loading; its index, or -1 when nothing could be cut (the slot
// is given back).
int Sprite_Add_BIN(const uint32_t* pixels, int width, int height, int frames, bool precise, bool smooth, int xOrigin,
                   int yOrigin);
// A sprite from a file of the save area or the bundle keeping the image's alpha (transparent flag
// on, no smoothing), named before loading; its index or -1.
int Sprite_Add_Alpha(const char* file, int frames, bool precise, bool preload, int xOrigin, int yOrigin);
// The same replacing a sprite's frames (an empty slot gets a sprite); false for a bad index or a
// file that cannot be read.
bool Sprite_Replace_Alpha(int index, const char* file, int frames, bool precise, bool preload, int xOrigin,
                          int yOrigin);

// Clears the sprite to its initial state, keeping its table name and index.
void Sprite_ClearKeepingSlot(CSprite* sprite);
// Clears the sprite (keeping its slot) and makes one frame of each of an animated loader's
// frames by the opaque conversion; the first frame gives the size.
void Sprite_LoadFromAnimation(CSprite* sprite, IBitmapLoader* loader, bool removeBackground, bool smooth);
