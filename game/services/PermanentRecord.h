// What the permanent record's Create and EraseAllSaveData share.
#pragma once

#include "game/GameApi.h"

namespace permanent_record {

// Gives the record's progress, settings and statistics a new player's values: everything but the
// character, its unlocks, the skill names and the two best-run values. s is the record instance.
void ResetProgress(const kql::Self& s);

}  // namespace permanent_record
