// What the five pickups share: the collection by the hero, which counts the pickup in the permanent
// record's totals, plays its sound and removes it.
#pragma once

#include "Hero.h"

namespace pickup {

// Adds 1 to the run data store's field.
void CountInRun(const kql::Self& s, const kql::Var& field);
// Sets the run data store's energy field to its maximum field (a power-up; the slot's active flag
// is left alone, so a running skill keeps running on a full bar).
void FillBar(const kql::Self& s, const kql::Var& energy, const kql::Var& maximum);
// The end of every collection: 1 added to the permanent record's total, the sound (priority 10,
// not looped), the pickup destroyed.
void Collected(const kql::Self& s, const kql::Var& total, int sound);

}  // namespace pickup
