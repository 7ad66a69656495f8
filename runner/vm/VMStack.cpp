// The stack-page pool; see VMStack.h.
#include "vm/VMStack.h"

#include <cstring>

#include "core/MemoryManager.h"

namespace {

constexpr size_t kPage = 32 * 1024;
constexpr size_t kChunkBody = 1024 * 1024 + kPage;
constexpr size_t kChunkHeader = 16;

uint8_t* g_pChunks = nullptr;  // newest chunk; each links to the previous one in its first 8 bytes
uint8_t* g_pFreePages = nullptr;  // each free page links to the next in its first 8 bytes
int g_freePages = 0;
int g_chunks = 0;

// The link in the first 8 bytes of a chunk or a free page (they need not be aligned for it).
uint8_t* ReadLink(const uint8_t* at) {
  uint8_t* next;
  std::memcpy(&next, at, sizeof next);
  return next;
}
void WriteLink(uint8_t* at, uint8_t* next) { std::memcpy(at, &next, sizeof next); }

bool InChunk(const uint8_t* p) {
  for (uint8_t* c = g_pChunks; c != nullptr;) {
    if (p >= c + kChunkHeader && p < c + kChunkHeader + kChunkBody) return true;
    c = ReadLink(c);
  }
  return false;
}

void PushPage(uint8_t* page) {
  WriteLink(page, g_pFreePages);
  g_pFreePages = page;
  ++g_freePages;
}

void AddChunk() {
  auto* chunk = static_cast<uint8_t*>(MemoryManager::Alloc(kChunkHeader + kChunkBody, __FILE__, __LINE__, false));
  WriteLink(chunk, g_pChunks);
  g_pChunks = chunk;
  ++g_chunks;
  std::memset(chunk + kChunkHeader, 0x78, kChunkBody);
  uintptr_t first = (reinterpret_cast<uintptr_t>(chunk + kChunkHeader) + kPage - 1) & ~(kPage - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(chunk + kChunkHeader + kChunkBody);
  for (uintptr_t p = first; p + kPage <= end; p += kPage) PushPage(reinterpret_cast<uint8_t*>(p));
}

}  // namespace

uint8_t* VMStack_TakePage() {
  if (g_pFreePages == nullptr) AddChunk();
  uint8_t* page = g_pFreePages;
  g_pFreePages = ReadLink(page);
  --g_freePages;
  return page;
}

void VMStack_Release(uint8_t* area) {
  if (InChunk(area))
    PushPage(area);
  else
    MemoryManager::Free(area);
}

int VMStack_FreePages() { return g_freePages; }
int VMStack_Chunks() { return g_chunks; }
