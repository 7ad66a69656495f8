// Saved games: the whole state of the running game (the run globals, the global variables, the
// cameras, every runtime room with its instances, the virtual keys; version 852) written into a
// buffer or a save-area file, and loaded back at the start of the next step. A load applies whole
// or not at all: a damaged, cut or foreign save leaves the running game as it was. A file save
// is written beside the old file and renamed over it, so a failed save never loses the old one.
// Main thread only.
#pragma once

// Writes the saved game into buffer / into a file of the save area.
bool Command_SaveGame(int buffer);
bool Command_SaveGame(const char* name);
// Queues a load from a buffer / from a file of the save area.
bool Command_LoadGame(int buffer);
bool Command_LoadGame(const char* name);
// Applies a queued load (at the start of every step); false when none was queued or the save
// could not be read (nothing changed then). The buffer of a file load is freed either way.
bool Check_LoadGameState();
// The version word of the last load.
int Get_SaveGameVersion();
