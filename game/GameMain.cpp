// The entry through which the runner takes the game's compiled code.
#include "GameTables.h"
#include "core/QZKQL.h"

void InitLLVM(SLLVMVars* vars) { GameTables_Fill(vars); }
