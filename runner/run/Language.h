// Translated texts from the data file's "LANG" chunk: string identifiers and, per language, a
// name, a region and one text per identifier. The texts stay in the data file; only the pointer
// tables are allocated. One language is active (-1 when none). Main thread only.
#pragma once

#include <cstdint>

class CLangMan {
 public:
  struct Language {
    const char* name;
    const char* region;
    const char** strings;  // m_NumStrings texts (memory-manager array)
  };

  // 0 on success; -1 when the chunk has no languages or no strings, or is broken (too short for
  // its counts, or a reference outside the file), which leaves no languages.
  static int Language_Load(const unsigned char* data, unsigned size, const unsigned char* base);
  // The first language matching name and region; else the last of those matching name with an
  // empty region, else the first matching name; else the first language.
  static void SetActiveLanguage(const char* name, const char* region);
  // New memory-manager copies of the active language's name and region, or two nulls.
  static void GetActiveLanguage(const char** name, const char** region);
  // Frees the tables.
  static void Free();

  static int32_t m_NumLanguages;
  static int32_t m_NumStrings;
  static const char** m_StringIDs;
  static Language* m_pLanguages;
  static int32_t m_nActiveLanguage;
};
