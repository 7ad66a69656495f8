// Bucket storage and text-key hashing of CHashMap; see HashMap.h.
#include "core/HashMap.h"

#include "core/Hash.h"
#include "core/MemoryManager.h"

void* CHashMap_AllocBuckets(size_t bytes) { return MemoryManager::Alloc(bytes, __FILE__, __LINE__, true); }

void CHashMap_FreeBuckets(void* p) { MemoryManager::Free(p); }

uint32_t CHashMapCalculateHash(const char* key) {
  if (key == nullptr) return 0;
  return murmurhash(key, static_cast<unsigned>(strlen(key)), 0);
}
