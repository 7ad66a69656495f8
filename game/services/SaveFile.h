// The save file's shape, shared by the saver and its tests: the record's keys in the order the
// saver adds them, and a hook that lets a test stop a save between writing the temporary file and
// renaming it over the save (as a crash there would).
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

// The temporary file a save writes before renaming it over the save.
constexpr const char* kTemporarySuffix = ".tmp";

// Called after the temporary file is written and checked; a save goes on to the rename only when
// it returns true. Null in the game.
extern bool (*g_beforeRename)();

}  // namespace savefile
