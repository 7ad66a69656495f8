// sprite_get_info's view of a skeletal sprite's setup data (SkeletonSpriteInfo.cpp).
#pragma once

#include "core/ValueFwd.h"

class CSkeletonSprite;
class QZObjectBase;

// Appends a string (for null, the empty string) to an array value.
void Skeleton_AppendString(RValue& array, const char* text);

// Adds "animation_names", "skin_names", "bones" and "slots" to the info struct when the sprite's
// skeleton data is loaded; nothing otherwise.
void SkeletonSprite_AddInfo(CSkeletonSprite* sprite, QZObjectBase* info);
