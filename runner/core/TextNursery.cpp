// The text nursery: one bump area for texts (and scratch value cells) that live until the start
// of the next frame. Growing never moves what was handed out: the old area is retired and kept
// until NurseryReset, and the new area is large enough that the next frame needs no growth.
// Main thread only.
#include <cstring>

#include "core/MemoryManager.h"
#include "core/RValue.h"

char* g_pStringNursery = nullptr;
char* g_pCurrStringNursery = nullptr;
int g_nStringNurserySize = 0;

namespace {

constexpr int kInitialNurserySize = 64 * 1024;
// Every allocation starts 16-aligned, so value cells can live here too.
constexpr int kNurseryAlign = 16;

// Areas outgrown during the current frame; freed at the next reset.
char** g_retiredAreas = nullptr;
int g_numRetiredAreas = 0;
int g_maxRetiredAreas = 0;

void RetireArea(char* area) {
  if (g_numRetiredAreas == g_maxRetiredAreas) {
    int newMax = g_maxRetiredAreas == 0 ? 8 : g_maxRetiredAreas * 2;
    g_retiredAreas = static_cast<char**>(MemoryManager::ReAlloc(
        g_retiredAreas, sizeof(char*) * static_cast<size_t>(newMax), __FILE__, __LINE__, false));
    g_maxRetiredAreas = newMax;
  }
  g_retiredAreas[g_numRetiredAreas++] = area;
}

}  // namespace

void* NurseryAlloc(int n) {
  if (n < 0) return nullptr;
  const int rounded = (n + kNurseryAlign - 1) & ~(kNurseryAlign - 1);
  const int used = static_cast<int>(g_pCurrStringNursery - g_pStringNursery);
  if (g_pStringNursery == nullptr || g_nStringNurserySize - used < rounded) {
    int newSize;
    if (g_pStringNursery == nullptr) {
      newSize = kInitialNurserySize;
      while (newSize < rounded) newSize += newSize / 2;
    } else {
      newSize = g_nStringNurserySize + g_nStringNurserySize / 2;
      const int needed = used + rounded;
      if (newSize < needed + needed / 2) newSize = needed + needed / 2;
      newSize = (newSize + kNurseryAlign - 1) & ~(kNurseryAlign - 1);
      RetireArea(g_pStringNursery);
    }
    g_pStringNursery = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, false));
    g_pCurrStringNursery = g_pStringNursery;
    g_nStringNurserySize = g_pStringNursery != nullptr ? newSize : 0;
    if (g_pStringNursery == nullptr) return nullptr;
  }
  void* p = g_pCurrStringNursery;
  g_pCurrStringNursery += rounded;
  return p;
}

void NurseryReset() {
  for (int i = 0; i < g_numRetiredAreas; ++i) MemoryManager::Free(g_retiredAreas[i]);
  g_numRetiredAreas = 0;
  g_pCurrStringNursery = g_pStringNursery;
}

void NurseryCheck() {}
