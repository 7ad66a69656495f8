// Script assets: the script table (core/ScriptTable.h) read from the data file's "SCPT" chunk,
// their preparation at start-up (which also runs the game's global scripts from "GLOB"), and
// Script_Perform. Script names point into the data file. Main thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"
#include "core/ScriptTable.h"

class CCode;
class CInstance;

extern CCode** g_ppGlobalScripts;          // code entries of the global scripts run at start-up

void Script_Init();
// Fills the table from the chunk; false when it is too short or refers outside the file.
bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base);
// Compiles every script, then runs the global scripts in order while the game has not ended.
bool Script_Prepare();
void Script_Free();
void FINALIZE_Script_Main();

// Runs script id (or index) on self with argc arguments; false for a bad id.
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
// Runs script index with self and other = instance and no arguments; the result is dropped (the
// scripts of cameras and layers).
void Script_PerformOn(int index, CInstance* instance);
