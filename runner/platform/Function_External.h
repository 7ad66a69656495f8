// The external-library built-in family: external_define binds a function of a native library by
// name and calling convention (ExtensionDLL.h) and answers its id, external_call calls it with the
// given arguments, external_free unloads the library. Main thread only.
#pragma once

// Registers external_define, external_call and external_free in that order; called within the
// miscellaneous family (run's registration, through its start-up hooks) unless the game runs for
// the workshop.
void InitExternalFunctions();
