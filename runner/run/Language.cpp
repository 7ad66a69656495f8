// The language tables; see Language.h.
#include "run/Language.h"

#include <cstring>

#include "core/MemoryManager.h"
#include "run/DataFile.h"

int32_t CLangMan::m_NumLanguages = 0;
int32_t CLangMan::m_NumStrings = 0;
const char** CLangMan::m_StringIDs = nullptr;
CLangMan::Language* CLangMan::m_pLanguages = nullptr;
// -1 means no active language. Free sets it back to -1, and a successful Language_Load sets it to
// 0.
int32_t CLangMan::m_nActiveLanguage = -1;

namespace {

// Copies text and its terminator into new memory-manager memory, which the caller must free.
// GetActiveLanguage hands these copies out.
char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

// Reads n text references at p into out; false when one is outside the file.
bool ReadTexts(const uint8_t* p, int n, const char** out) {
  bool ok = true;
  for (int i = 0; i < n; ++i) out[i] = WAD_String(WAD_U32(p + 4 * i), ok);
  return ok;
}

}  // namespace

void CLangMan::Free() {
  // The null check lets Free run before any load, when m_pLanguages is still null.
  for (int i = 0; m_pLanguages && i < m_NumLanguages; ++i) MemoryManager::Free(m_pLanguages[i].strings);
  MemoryManager::Free(m_pLanguages);
  MemoryManager::Free(m_StringIDs);
  m_pLanguages = nullptr;
  m_StringIDs = nullptr;
  m_NumLanguages = m_NumStrings = 0;
  m_nActiveLanguage = -1;
}

int CLangMan::Language_Load(const unsigned char* data, unsigned size, const unsigned char* base) {
  (void)base;
  // Freeing first means a rejected chunk leaves no languages from an earlier load.
  Free();
  if (size < 12) return -1;
  int32_t nl = WAD_I32(data + 4);
  int32_t ns = WAD_I32(data + 8);
  if (nl <= 0 || ns <= 0) return -1;
  // Identifiers, then nl records of 8 + 4 ns bytes, all inside the chunk.
  uint64_t need = 12 + 4ull * ns + static_cast<uint64_t>(nl) * (8 + 4ull * ns);
  if (need > size) return -1;

  m_pLanguages = static_cast<Language*>(MemoryManager::Alloc(sizeof(Language) * nl, __FILE__, __LINE__, true));
  m_StringIDs = static_cast<const char**>(MemoryManager::Alloc(sizeof(char*) * ns, __FILE__, __LINE__, true));
  m_NumLanguages = nl;
  m_NumStrings = ns;
  bool ok = ReadTexts(data + 12, ns, m_StringIDs);
  for (int i = 0; ok && i < nl; ++i) {
    // Language i starts after the identifiers and i earlier records. With ns 3, language 1 starts
    // at 12 + 12 + 20 = 44.
    const uint8_t* record = data + 12 + 4ull * ns + static_cast<uint64_t>(i) * (8 + 4ull * ns);
    Language& l = m_pLanguages[i];
    l.name = WAD_String(WAD_U32(record), ok);
    l.region = WAD_String(WAD_U32(record + 4), ok);
    l.strings = static_cast<const char**>(MemoryManager::Alloc(sizeof(char*) * ns, __FILE__, __LINE__, true));
    // ReadTexts runs first, and the && ok keeps a failure already met in the name or region.
    ok = ReadTexts(record + 8, ns, l.strings) && ok;
  }
  // One bad reference discards everything, so the tables never hold part of a chunk.
  if (!ok) {
    Free();
    return -1;
  }
  m_nActiveLanguage = 0;
  return 0;
}

void CLangMan::SetActiveLanguage(const char* name, const char* region) {
  if (!name || !region || m_NumLanguages <= 0) return;
  int fallback = -1;
  for (int i = 0; i < m_NumLanguages; ++i) {
    const Language& l = m_pLanguages[i];
    if (!l.name || std::strcmp(l.name, name) != 0) continue;
    // A null region matches only an empty requested region.
    const char* r = l.region ? l.region : "";
    if (!std::strcmp(r, region)) {
      m_nActiveLanguage = i;
      return;
    }
    // The first name match is the fallback until a later match with an empty region replaces it.
    // For en/US, en/"", en/"" asked as en/GB, the fallback is index 2.
    if (fallback < 0 || !*r) fallback = i;
  }
  m_nActiveLanguage = fallback >= 0 ? fallback : 0;
}

void CLangMan::GetActiveLanguage(const char** name, const char** region) {
  if (!name || !region) return;
  // This also covers no load at all, when the index is -1.
  if (m_nActiveLanguage < 0 || m_nActiveLanguage >= m_NumLanguages) {
    *name = nullptr;
    *region = nullptr;
    return;
  }
  const Language& l = m_pLanguages[m_nActiveLanguage];
  *name = CopyText(l.name ? l.name : "");
  *region = CopyText(l.region ? l.region : "");
}
