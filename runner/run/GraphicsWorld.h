// What sprites ask of the running room when one of them changes. Main thread only.
#pragma once

// After a sprite's origin or box changed: marks the running room's instances drawn with it (not
// those using it only as their mask) for a new box and collision index entry.
void Room_MarkSpriteUsers(int sprite);
