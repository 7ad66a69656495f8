// sprite_get_info's view of a skeletal sprite's setup data (SkeletonSpriteInfo.cpp).
#pragma once

class CSkeletonSprite;
class QZObjectBase;

// Adds "animation_names", "skin_names", "bones" and "slots" to the info struct when the sprite's
// skeleton data is loaded; nothing otherwise.
void SkeletonSprite_AddInfo(CSkeletonSprite* sprite, QZObjectBase* info);
