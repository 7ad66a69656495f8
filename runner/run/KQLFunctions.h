// The registration of every built-in function family and built-in variable row, in the one order
// that fixes the indices compiled code binds by. Main thread only, during start-up.
#pragma once

// Registers every built-in family in the fixed order that decides the built-in indices.
void InitKQLFunctions();
