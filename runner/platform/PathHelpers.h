// Small path services the runner calls by name: the absolute, standardised form of a path, the
// process's current folder, mapping a name into the save area, and the selector text of an
// extension call by name. The file and save prefixes are declared in PlatformServices.h and
// Shell.h, folder removal (iDeleteDirectory) in core/FilePath.h. Main thread only.
#pragma once

// The absolute form of path: a relative path is taken inside the data file's working folder (or,
// without one, the file prefix); "." and ".." components and repeated separators are resolved. At
// most size - 1 bytes are copied and out is always terminated (nothing for a size below 1).
void GetFullPathName(const char* path, char* out, int size);
// A memory-manager copy of the current folder (the caller frees it with MemoryManager::Free).
char* GetCurrentDir();
// The save-area mapping of name (LoadSave::_GetSaveFileName).
int OSX_GetSaveFileName(char* out, int size, const char* name);
// The selector text of calling an extension function by name with argc arguments: the name, then
// ":Arg1" .. ":Arg<argc-1>", then ":" when argc is 1 or more. It calls nothing. A memory-manager
// text (the caller frees it). The first and third arguments are not used.
char* CallExtensionFunction(void* unused, const char* name, void* unused2, int argc);
