// The sprite drawing built-ins (draw_self, draw_sprite and its variants) and the compiled-code
// entries that game code calls directly. Each turns its arguments into the numbers a CSprite
// drawing operation takes, picks the frame, checks the sprite and calls one sprite operation.
// A negative image index stands for the calling instance's image_index (floored by the handlers,
// truncated by the compiled entries); larger indices wrap in the sprite. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Registers the sprite drawing rows of the graphics family, in their order.
void InitSpriteDrawFunctions();

// The calling instance's image_index (0 without one), for built-ins given a negative image.
float Sprite_CallerImageIndex(CInstance* self);

void QZKQL_draw_self(CInstance* self);
void QZKQL_draw_sprite(CInstance* self, int sprite, int subimg, float x, float y);
void QZKQL_draw_sprite_ext(CInstance* self, int sprite, int subimg, float x, float y, float xscale, float yscale,
                           float rot, int colour, float alpha);
void QZKQL_draw_sprite_part(CInstance* self, int sprite, int subimg, float left, float top, float width, float height,
                            float x, float y);
