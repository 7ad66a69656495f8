// The game's compiled-code tables (variable and built-in records, code table) as the runner takes
// them through SLLVMVars.
#pragma once

struct SLLVMVars;

// Fills the record with the game's tables; the arrays live as long as the program.
void GameTables_Fill(SLLVMVars* vars);
