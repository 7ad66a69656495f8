// The process environment as the runner reads it.
#pragma once

// A memory-manager copy of the environment variable's value (caller frees), or null when unset.
char* EnvironmentGetVariable(const char* name);
