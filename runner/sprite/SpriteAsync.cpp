// Stand-ins for asynchronously loaded sprites; see SpriteAsync.h.
#include "sprite/SpriteAsync.h"

void* QZCreateSpriteAsync(int* spriteIndex, int, int, int, int) {
  if (spriteIndex != nullptr) *spriteIndex = -1;
  return nullptr;
}

int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT*, void*, int* map) {
  if (map != nullptr) *map = -1;
  return 60;
}

void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT*) {}
