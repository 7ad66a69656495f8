// INI files: the lenient reader, lookups and changes, and the writer. See IniFile.h.
#include "data/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "data/LoadSave.h"

// Set by SetText and by each file load, before parsing; nothing here resets it.
int g_IniTextLength = 0;

namespace {

// Copies exactly n bytes and adds the terminator, so the source may be an unterminated slice of
// the INI text, as the reader passes.
char* Copy(const char* text, size_t n) {
  char* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// A null text copies as an empty string, so SetKey with a null value stores "".
char* Copy(const char* text) { return Copy(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0); }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Frees the whole chain from key onward, which is why DeleteKey cuts the link before calling it.
void FreeKeys(IniKey* key) {
  while (key != nullptr) {
    IniKey* next = key->m_pNext;
    MemoryManager::Free(key->m_pName);
    MemoryManager::Free(key->m_pValue);
    MemoryManager::Free(key);
    key = next;
  }
}

IniKey* NewKey(char* name, char* value) {
  auto* key = static_cast<IniKey*>(MemoryManager::Alloc(sizeof(IniKey), __FILE__, __LINE__, true));
  key->m_pName = name;
  key->m_pValue = value;
  return key;
}

IniSection* NewSection(char* name) {
  auto* section = static_cast<IniSection*>(MemoryManager::Alloc(sizeof(IniSection), __FILE__, __LINE__, true));
  section->m_pName = name;
  return section;
}

// Appends text to a growing memory-manager block.
struct TextOut {
  char* p = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  void Add(const char* text, size_t n) {
    // Grows to twice the needed size: Add("", 0) allocates 2 bytes, "[" then fits (0+1+1 = 2), and
    // a 4-byte name needs 6, so capacity becomes 12.
    if (length + n + 1 > capacity) {
      capacity = (length + n + 1) * 2;
      p = static_cast<char*>(MemoryManager::ReAlloc(p, capacity, __FILE__, __LINE__, false));
    }
    std::memcpy(p + length, text, n);
    length += n;
    p[length] = '\0';
  }
  void Add(const char* text) { Add(text, std::strlen(text)); }
};

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* name, bool) {
  m_pFileName = Copy(name);
  ReadIniFile();
}

IniFile::~IniFile() {
  FreeAll();
  MemoryManager::Free(m_pFileName);
  MemoryManager::Free(m_pText);
}

void IniFile::FreeAll() {
  while (m_pSections != nullptr) {
    IniSection* next = m_pSections->m_pNext;
    FreeKeys(m_pSections->m_pKeys);
    MemoryManager::Free(m_pSections->m_pName);
    MemoryManager::Free(m_pSections);
    m_pSections = next;
  }
}

void IniFile::SetText(const char* text) {
  MemoryManager::Free(m_pText);
  m_pText = Copy(text);
  m_Size = static_cast<int>(std::strlen(m_pText));
  g_IniTextLength = m_Size;
  ReadIniFile();
}

// Text held from SetText is parsed as it is; otherwise the file is loaded, with the save area
// taking precedence over the bundle.
bool IniFile::ReadIniFile() {
  if (m_pText == nullptr) {
    if (m_pFileName == nullptr) return false;
    int length = 0;
    unsigned char* data = LoadSave::SaveFileExists(m_pFileName) ? LoadSave::ReadSaveFile(m_pFileName, &length)
                                                                 : LoadSave::ReadBundleFile(m_pFileName, &length);
    // A file found nowhere returns false without parsing, so the sections stay as they were: empty
    // for a new object.
    if (data == nullptr) return false;
    m_pText = reinterpret_cast<char*>(data);
    m_Size = length;
    g_IniTextLength = length;
  }
  Parse();
  // The sections own copies of every name and value, so the text can go after parsing; with
  // m_pText null, a later call loads the file again.
  MemoryManager::Free(m_pText);
  m_pText = nullptr;
  return true;
}

// ---- The reader (all rules work on bytes up to m_Size) ----

void IniFile::SkipWhite(bool* passedLineEnd) {
  while (m_Position < m_Size) {
    const char c = m_pText[m_Position];
    if (c == '\t' || c == ' ' || IsLineEnd(c)) {
      if (IsLineEnd(c)) {
        *passedLineEnd = true;
        ++m_LineNumber;
      }
      ++m_Position;
    } else if (c == '#' || c == ';') {
      while (m_Position < m_Size && !IsLineEnd(m_pText[m_Position])) ++m_Position;
      // The comment's line end is consumed with it, CRLF as one, and counts as a passed line end;
      // a comment that ends the text just stops.
      if (m_Position < m_Size) {
        *passedLineEnd = true;
        ++m_LineNumber;
        if (m_pText[m_Position] == '\r' && m_Position + 1 < m_Size && m_pText[m_Position + 1] == '\n') ++m_Position;
        ++m_Position;
      }
    } else {
      return;
    }
  }
}

IniSection* IniFile::ReadSection() {
  bool passed = false;
  SkipWhite(&passed);
  const char* text = m_pText;
  // The '[' is searched for anywhere ahead, so stray text before it is skipped, and the ']' may
  // lie on a later line, which puts a line end into the name.
  const char* open = static_cast<const char*>(std::memchr(text + m_Position, '[', static_cast<size_t>(m_Size - m_Position)));
  const char* close = open != nullptr ? static_cast<const char*>(std::memchr(open + 1, ']', static_cast<size_t>(text + m_Size - open - 1)))
                                      : nullptr;
  if (close == nullptr) {
    m_Position = m_Size;
    return nullptr;
  }
  m_Position = static_cast<int>(close - text) + 1;
  return NewSection(Copy(open + 1, static_cast<size_t>(close - open - 1)));
}

IniKey* IniFile::ReadKey() {
  bool passed = false;
  SkipWhite(&passed);
  if (m_Position >= m_Size || m_pText[m_Position] == '[') return nullptr;
  const char* text = m_pText;
  const char* start = text + m_Position;
  // The '=' search crosses line ends, so a line "junk" followed by "x=1" gives a name holding
  // "junk", a line end and "x".
  const char* equals = static_cast<const char*>(std::memchr(start, '=', static_cast<size_t>(m_Size - m_Position)));
  if (equals == nullptr) {
    m_Position = m_Size;
    return nullptr;
  }
  const char* nameEnd = equals;
  while (nameEnd > start && std::strchr("\t\r\n #;", nameEnd[-1]) != nullptr && nameEnd[-1] != '\0') --nameEnd;
  m_Position = static_cast<int>(equals - text) + 1;
  // Whitespace and comments after '=' are skipped, so "a=  5" gives "5", while "a= ;note" ending
  // its line drops the key; an '=' at the very end of the text gives an empty value.
  if (m_Position < m_Size) {
    passed = false;
    SkipWhite(&passed);
    // The value would start on a later line: the key is dropped.
    if (passed) return nullptr;
  }
  const char* value = text + m_Position;
  const char* end = text + m_Size;
  const char* valueEnd;
  // Quoted: the value runs to the matching quote or to the line end, so ';' and '#' inside it are
  // kept; after a closing quote the rest of the line is skipped, so a="x" y keeps x.
  if (value < end && (*value == '"' || *value == '\'')) {
    const char quote = *value++;
    valueEnd = value;
    while (valueEnd < end && *valueEnd != quote && !IsLineEnd(*valueEnd)) ++valueEnd;
    m_Position = static_cast<int>(valueEnd - text);
    if (valueEnd < end && *valueEnd == quote) {
      while (m_Position < m_Size && !IsLineEnd(text[m_Position])) ++m_Position;
    }
  } else {
    valueEnd = value;
    while (valueEnd < end && !IsLineEnd(*valueEnd) && *valueEnd != ';' && *valueEnd != '#') ++valueEnd;
    m_Position = static_cast<int>(valueEnd - text);
    while (valueEnd > value && (valueEnd[-1] == ' ' || valueEnd[-1] == '\t')) --valueEnd;
  }
  return NewKey(Copy(start, static_cast<size_t>(nameEnd - start)), Copy(value, static_cast<size_t>(valueEnd - value)));
}

void IniFile::Parse() {
  FreeAll();
  m_LineNumber = 0;
  // A leading UTF-8 byte-order mark (EF BB BF) is skipped.
  m_Position = m_Size > 2 && static_cast<unsigned char>(m_pText[0]) == 0xEF &&
                       static_cast<unsigned char>(m_pText[1]) == 0xBB && static_cast<unsigned char>(m_pText[2]) == 0xBF
                   ? 3
                   : 0;
  IniSection* current = ReadSection();
  // Text with no section gives an empty file; any keys before the first '[' are dropped.
  if (current == nullptr) return;
  m_pSections = current;
  while (m_Position < m_Size) {
    // Every pass moves the position on: a dropped key has passed its '=', a missing '=' jumps to
    // the end, and a '[' starts a section.
    if (IniKey* key = ReadKey()) {
      key->m_pNext = current->m_pKeys;
      current->m_pKeys = key;
    } else if (m_Position < m_Size && m_pText[m_Position] == '[') {
      IniSection* section = ReadSection();
      // A '[' with no ']' ends the parse, keeping whatever was read so far.
      if (section == nullptr) break;
      section->m_pNext = m_pSections;
      m_pSections = section;
      current = section;
    }
  }
}

// ---- Lookups and changes ----

IniSection* IniFile::GetSection(const char* name) const {
  if (name == nullptr) return nullptr;
  for (IniSection* s = m_pSections; s != nullptr; s = s->m_pNext)
    if (std::strcmp(s->m_pName, name) == 0) return s;
  return nullptr;
}

IniKey* IniFile::GetKey(const char* section, const char* key) const {
  IniSection* s = GetSection(section);
  if (s == nullptr || key == nullptr) return nullptr;
  for (IniKey* k = s->m_pKeys; k != nullptr; k = k->m_pNext)
    if (std::strcmp(k->m_pName, key) == 0) return k;
  return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* def) const {
  IniKey* k = GetKey(section, key);
  return k != nullptr ? k->m_pValue : def;
}

int IniFile::ReadInt(const char* section, const char* key, int def) const {
  IniKey* k = GetKey(section, key);
  return k != nullptr ? std::atoi(k->m_pValue) : def;
}

float IniFile::ReadFloat(const char* section, const char* key, float def) const {
  IniKey* k = GetKey(section, key);
  return k != nullptr ? static_cast<float>(std::atof(k->m_pValue)) : def;
}

bool IniFile::SetKey(const char* section, const char* key, const char* value) {
  m_bDirty = true;
  // m_bDirty is already set, so a flush writes even with no other change, and WriteIniFile clears
  // it again; a command is never stored as a key, whatever its key or value.
  if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
      MemoryManager::Free(WriteIniFile());
    return true;
  }
  if (section == nullptr || key == nullptr) return false;
  // An existing key keeps its place in the list; only its value is replaced.
  if (IniKey* k = GetKey(section, key)) {
    // Copied before the old value goes: the new value may be the old one, read back by the caller.
    char* fresh = Copy(value);
    MemoryManager::Free(k->m_pValue);
    k->m_pValue = fresh;
    return true;
  }
  IniSection* s = GetSection(section);
  if (s == nullptr) {
    s = NewSection(Copy(section));
    s->m_pNext = m_pSections;
    m_pSections = s;
  }
  IniKey* k = NewKey(Copy(key), Copy(value));
  k->m_pNext = s->m_pKeys;
  s->m_pKeys = k;
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = GetSection(section);
  if (s == nullptr || key == nullptr) return false;
  // Walking the links lets the first match, the newest, be unlinked in place; older duplicates
  // stay.
  for (IniKey** link = &s->m_pKeys; *link != nullptr; link = &(*link)->m_pNext) {
    if (std::strcmp((*link)->m_pName, key) != 0) continue;
    IniKey* k = *link;
    *link = k->m_pNext;
    k->m_pNext = nullptr;
    FreeKeys(k);
    m_bDirty = true;
    return true;
  }
  return false;
}

bool IniFile::DeleteSection(const char* name) {
  if (name == nullptr) return false;
  for (IniSection** link = &m_pSections; *link != nullptr; link = &(*link)->m_pNext) {
    if (std::strcmp((*link)->m_pName, name) != 0) continue;
    IniSection* s = *link;
    *link = s->m_pNext;
    FreeKeys(s->m_pKeys);
    MemoryManager::Free(s->m_pName);
    MemoryManager::Free(s);
    m_bDirty = true;
    return true;
  }
  return false;
}

char* IniFile::WriteIniFile() {
  TextOut out;
  // Makes sure a buffer exists even with no sections, so the result is an allocated empty text and
  // never null.
  out.Add("", 0);
  for (IniSection* s = m_pSections; s != nullptr; s = s->m_pNext) {
    out.Add("[");
    out.Add(s->m_pName);
    out.Add("]\r\n");
    for (IniKey* k = s->m_pKeys; k != nullptr; k = k->m_pNext) {
      // Double quotes, unless the value holds one and single quotes can carry it whole.
      const char* quote = std::strchr(k->m_pValue, '"') != nullptr && std::strchr(k->m_pValue, '\'') == nullptr ? "'" : "\"";
      out.Add(k->m_pName);
      out.Add("=");
      out.Add(quote);
      out.Add(k->m_pValue);
      out.Add(quote);
      out.Add("\r\n");
    }
  }
  // Only a changed file with a name is written; clearing the flag keeps a second call without
  // changes from writing it again.
  if (m_bDirty && m_pFileName != nullptr) {
    LoadSave::WriteFile(m_pFileName, out.p, static_cast<int>(out.length));
    m_bDirty = false;
  }
  return out.p;
}
