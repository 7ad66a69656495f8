// Saving and loading the game state as game_save / game_load and the main loop's load request use
// it. The saved-game format arrives with its own unit; until then nothing is written and no load
// is queued (every entry answers false). Main thread only.
#pragma once

// Writes the saved game into buffer / into a file of the save area.
bool Command_SaveGame(int buffer);
bool Command_SaveGame(const char* name);
// Queues a load from a buffer / from a file of the save area.
bool Command_LoadGame(int buffer);
bool Command_LoadGame(const char* name);
// Applies a queued load (at the start of every step); false when none was queued.
bool Check_LoadGameState();
