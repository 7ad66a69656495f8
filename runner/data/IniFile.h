// INI files: sections of keys with string values, read from INI text, changed, and written back
// into the save area.
//
// The format is lenient and has rules of its own: everything before the first "[" is ignored; a
// key's name runs to the next "=", line ends included (so a line without "=" joins the next key's
// name); a key whose value would start on a later line is dropped; values may be quoted with
// double or single quotes; ";" and "#" start comments. Sections and keys are kept newest first,
// so lookups see the last duplicate and a file read and written again comes out reversed. Names
// and values compare exactly (byte for byte).
//
// Writing puts every value in double quotes, except that a value holding a double quote (and no
// single quote) goes in single quotes, so that it reads back whole. Main thread only.
#pragma once

struct IniKey {
  IniKey* m_pNext;
  char* m_pName;
  char* m_pValue;
};

struct IniSection {
  IniSection* m_pNext;
  IniKey* m_pKeys;
  char* m_pName;
};

// The length of the last INI text read or set.
extern int g_IniTextLength;

class IniFile {
 public:
  IniFile();
  // Keeps a copy of name and reads the file (save area first, then the name as given or the
  // bundle); a file found nowhere is an empty file that will be written under that name.
  IniFile(const char* name, bool readNow);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Copies text and parses it.
  void SetText(const char* text);
  // Parses the held text, or reads the file first; false when there is nothing to read.
  bool ReadIniFile();

  IniSection* GetSection(const char* name) const;
  IniKey* GetKey(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* def) const;
  int ReadInt(const char* section, const char* key, int def) const;
  float ReadFloat(const char* section, const char* key, float def) const;
  // Sets (or adds, newest first) a key; section "SYSTEM_COMMAND" with key "INI_FILE_FLUSH" and
  // value "NOW" writes the file at once. False for a null section or key.
  bool SetKey(const char* section, const char* key, const char* value);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* name);
  // The text of the file (a new memory-manager text the caller frees); a changed, named file is
  // also written into the save area.
  char* WriteIniFile();

  bool IsDirty() const { return m_bDirty; }
  IniSection* Sections() const { return m_pSections; }

 private:
  void Parse();
  void SkipWhite(bool* passedLineEnd);
  IniSection* ReadSection();
  IniKey* ReadKey();
  void FreeAll();

  char* m_pFileName = nullptr;
  int m_Size = 0;
  IniSection* m_pSections = nullptr;
  int m_Position = 0;
  char* m_pText = nullptr;
  int m_LineNumber = 0;
  bool m_bDirty = false;
};
