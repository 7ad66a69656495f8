// Sprites made, copied and deleted at run time; see Sprite.h. Loading image files into sprites,
// copying and deleting them and building frames from images come with the run-time sprite unit:
// until then nothing is made or changed (the makers answer -1 or false).
#include "sprite/Sprite.h"

void CSprite::CreateFromBitmap(IBitmap*, bool, bool, bool, bool, int, int, bool) {}

void CSprite::AddFromBitmap(IBitmap*, bool, bool, bool) {}

void CSprite::AddFromSprite(CSprite*) {}

void CSprite::SetAlphaFromSprite(CSprite*) {}

int Sprite_Add(const char*, int, bool, bool, bool, bool, int, int) { return -1; }

bool Sprite_Replace(int, const char*, int, bool, bool, bool, bool, int, int) { return false; }

bool Sprite_Delete(int) { return false; }

int Sprite_Duplicate(int) { return -1; }

bool Sprite_Assign(int, int) { return false; }
