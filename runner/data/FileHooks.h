// Services the file built-ins need from the layers above (the command line kept at start-up and
// the platform's file search). Those layers fill the table at start-up; an entry left null has the
// least behaviour: no arguments, no matches. Main thread only.
#pragma once

struct qzFindData;

struct FileHooks {
  int (*argumentCount)();
  const char* (*argument)(int n);
  // Adds the names matching the save-area pattern, then those of the bundle pattern.
  void (*createFindData)(qzFindData* list, const char* savePattern, const char* bundlePattern, int attributes);
};

extern FileHooks g_FileHooks;

// The found names of a file search.
struct qzFindData {
  int m_count = 0;
  int m_index = 0;
  char** m_pNames = nullptr;
  // Adds the part after the last "/" of path unless it is "." or ".." or already listed.
  void AddFile(const char* path);
  void Clear();
};
