// The registration of every built-in function family and built-in variable row, in the one order
// that fixes the indices compiled code binds by. Main thread only, during start-up.
#pragma once

// Registers every built-in family in the fixed order that decides the built-in indices.
void InitKQLFunctions();

// Empties the built-in variable table and registers every subsystem's rows in the table's order:
// the instance rows, then the global rows.
void INITIALIZE_Variable_BuiltIn();
// Frees every row and empties the table, and the declared-global flags.
void FINALIZE_Variable_Main();
