// The data file's code tables: "CODE" (code records), "STRG" (the string table of the byte
// code), "VARI" (variable names, with the chains of their uses in the byte code patched to the
// ids they get) and "FUNC" (function names, likewise, and the local-variable names). Every read
// and every patched word is checked against the chunk and the file. Main thread only.
#pragma once

#include <cstdint>

#include "core/VariableNames.h"  // the variable counts VARI sets

extern uint32_t g_nQZCodeInFile;             // CODE chunk's entry count (0 when none)
extern const uint8_t* g_pCodeChunk;          // CODE chunk data, in place
extern uint32_t g_QZStringCount;             // STRG: count and offsets, in place
extern const uint8_t* g_ppQZString;
extern const uint8_t* g_pVariChunk;          // VARI chunk data and its length / 4
extern uint32_t g_VariWords;

// First pass.
bool Code_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base);
bool String_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base);
bool VARI_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Second pass.
bool FUNC_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool Code_Patch(uint8_t* chunk, uint32_t length, uint8_t* base);
// Forgets the tables (at each load and at shut-down).
void CodeTables_Reset();
