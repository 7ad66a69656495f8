// The save file's shape, shared by the saver's units: the record's keys in the order the saver adds
// them, each with the value a new player has and the values a save may hold, and the copy kept of a
// save file that could not be used whole.
#pragma once

#include <string>

#include "game/GameApi.h"

namespace savefile {

enum class Kind { kNumber, kFlag, kList };

// The largest count a save may hold: far beyond what play reaches, and small enough that every
// count stays a whole number the game prints and adds exactly.
constexpr double kMaxCount = 2147483647.0;

// A saved value: a whole number from lo to hi (a flag 0 or 1; a list four such entries). fresh is
// the new player's value; for a list, that of entry 0, the other entries' being 0.
struct Key {
  const char* name;
  Kind kind;
  double fresh;
  double lo;
  double hi;
};

// The 37 keys of "PERMANENTRECORD"; the last two may be missing from older saves.
extern const Key kRecordKeys[37];
constexpr int kOptionalKeys = 2;
// The two keys of "SOUNDCONTROL".
extern const Key kVolumeKeys[2];

// What LoadJSONFromFile gives for the file `name` (the id of a new map, or -1), with keepDepth
// above 0 keeping only the values down to that level of the object read: each deeper one reads as
// null, and the rest of the file is kept (core/DataEntries.h). 0: json_decode of the text.
kql::Value LoadJSON(const kql::Self& s, const kql::Value& name, int keepDepth);

// Copies the save file `name` aside, beside it as "<name>.refused-N", before a save replaces it.
// The copy's name (an identical copy kept earlier is not made again: its name is given), or "" when
// no copy could be written.
std::string KeepRefused(const kql::Self& s, const kql::Value& name);

}  // namespace savefile
