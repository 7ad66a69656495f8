// Saved games with their least behaviour; see SaveGame.h.
#include "run/SaveGame.h"

bool Command_SaveGame(int) { return false; }
bool Command_SaveGame(const char*) { return false; }
bool Command_LoadGame(int) { return false; }
bool Command_LoadGame(const char*) { return false; }
bool Check_LoadGameState() { return false; }
