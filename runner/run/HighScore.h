// The high-score table: the ten best scores with a name each, in descending score order (equal
// scores in order of arrival), numbered 1 to 10. It starts filled with "<nobody>" and 0, is read
// from "hiscore.dat" in the save area when the built-ins are registered and written back at
// shut-down when an insertion changed it.
//
// "hiscore.dat" (32-bit little-endian integers): "HISC", the file's total length, then per entry
// the name's byte length L (0: no name), its bytes, 0xF0 filler up to a multiple of 4, the score.
// The file is written through a temporary and a rename, so a failed write keeps the old table.
// Main thread only.
#pragma once

#include <cstdint>

struct QZHiScore {
  char* name;  // memory-manager text, or null for an entry loaded without a name
  int32_t score;
};

constexpr int HIGHSCORE_COUNT = 10;
extern QZHiScore g_hiScores[HIGHSCORE_COUNT];
extern bool g_HighScore_Changed;
extern const char* const g_pHiScoreFilename;

void INITIALIZE_Score();
// Every entry becomes {"<nobody>", 0}; the table is not marked changed.
void HighScore_Clear();
// Inserts above the first entry with a lower score; nothing when no entry is lower.
void HighScore_Add(const char* name, int score);
// Entry i (1 to 10); outside that range 0 and the empty text.
int HighScore_Value(int i);
const char* HighScore_Name(const char*& name, int i);
// Reads "hiscore.dat" from the save area. A missing, short or foreign file, or one whose entries
// run past its stored length or its size, leaves the table as it was; a name length above 256
// ends the reading at that entry (the entries before it are read).
void HighScore_InitLoad();
// The same reading from bytes in memory (the file's whole content).
void HighScore_LoadBytes(const unsigned char* bytes, int size);
// Writes "hiscore.dat" when the table changed; a file that cannot be written is skipped.
void FINALIZE_Score();
void HighScore_Show(int);

