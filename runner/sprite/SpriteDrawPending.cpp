// Sprite frame drawing as fonts built from sprites call it. The sprites in the table have no
// frame images yet (they arrive with the sprite chunk and its page entries), so there is nothing
// to draw: both calls return without drawing.
#include "sprite/Sprite.h"

void CSprite::Draw(float, float, float, float, float, float, uint32_t, float) {}

void CSprite::DrawGeneral(int, float, float, float, float, float, float, float, float, float, uint32_t, uint32_t,
                          uint32_t, uint32_t, float) {}
