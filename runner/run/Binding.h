// Binding the compiled code's tables to the loaded game. Main thread only, during start-up.
#pragma once

// Binds the compiled code's variable slots, built-in indices and script ids by name.
void BindCompiledCode();
