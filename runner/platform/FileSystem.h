// Folder services of the platform layer used by the file-path helpers.
#pragma once

// True when the path exists and is a directory.
bool DirectoryExists(const char* path);
// Removes a directory with everything in it; nothing for a missing path.
void iDeleteDirectory(const char* path);
