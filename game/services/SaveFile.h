// The save file's shape, shared by the saver and its tests: the record's keys in the order the
// saver adds them.
#pragma once

namespace savefile {

enum class Kind { kNumber, kFlag, kList };

struct Key {
  const char* name;
  Kind kind;
};

// The 37 keys of "PERMANENTRECORD"; the last two may be missing from older saves.
extern const Key kRecordKeys[37];
constexpr int kOptionalKeys = 2;

}  // namespace savefile
