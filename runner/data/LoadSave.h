// The bundle and save file areas. Only the whole-file reads and existence tests that the memory
// stream needs are here yet, with the least behaviour: names are used as given (no mapping into
// the bundle or save area), and the save area is reported empty. The file-area work replaces
// this with the mapped areas, whitelists and in-memory files.
#pragma once

class LoadSave {
 public:
  // True when the name exists (file or folder).
  static bool BundleFileExists(const char* name);
  static bool SaveFileExists(const char* name);
  // The whole file in new memory-manager memory of size + 1 bytes (the last one 0), the size in
  // *size when given; null when it cannot be read.
  static unsigned char* ReadBundleFile(const char* name, int* size);
  static unsigned char* ReadSaveFile(const char* name, int* size);
  // Reads a file by path as ReadBundleFile does.
  static unsigned char* _ReadFile(const char* path, int* size);
};
