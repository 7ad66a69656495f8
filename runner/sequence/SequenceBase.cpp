// Change tracking of sequence objects; see SequenceBase.h.
#include "sequence/SequenceBase.h"

#include <cstring>

#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"

int32_t g_CurrSeqObjChangeIndex = 0;
int32_t g_CurrTrackID = 0;

// Both stamps take the counter's current value before it moves on, so a new object reads as
// changed to any caller whose since predates it. Its first IsDirty also calls UpdateDirtiness,
// because m_lastCheckedIndex is already behind the counter.
CSequenceBaseClass::CSequenceBaseClass()
    : QZObjectBase(0, kValueUnset), m_changeIndex(g_CurrSeqObjChangeIndex), m_lastCheckedIndex(g_CurrSeqObjChangeIndex) {
  ++g_CurrSeqObjChangeIndex;
  GC_RegisterNewObject(this);
}

CSequenceBaseClass::~CSequenceBaseClass() { GC_ReleaseSlot(this); }

// PreFree runs first so the object leaves the shared tables before its variables and memory go.
void CSequenceBaseClass::Free(bool keepMap) {
  PreFree();
  FreeVars(this, keepMap, nullptr);
  delete this;
}

// PreFree is skipped here, since the main thread has already run it for this object.
void CSequenceBaseClass::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

// UpdateDirtiness runs at most once per counter value. For example, with the counter at 40 and
// m_lastCheckedIndex at 40, repeated calls only compare m_changeIndex with since.
bool CSequenceBaseClass::IsDirty(int since) {
  if (m_lastCheckedIndex < g_CurrSeqObjChangeIndex) {
    UpdateDirtiness();
    m_lastCheckedIndex = g_CurrSeqObjChangeIndex;
  }
  return m_changeIndex > since;
}

char* SequenceStrDup(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

void SequenceStrFree(char* text) { MemoryManager::Free(text); }
