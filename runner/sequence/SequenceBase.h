// CSequenceBaseClass: the base of every collected object a sequence is made of (sequences and
// their instances, tracks, keyframe stores, keyframes, keyframe payloads, evaluation nodes, curves,
// curve channels and points), with the change tracking that lets caches rebuild only when
// something below them changed.
//
// Every object remembers the value of one global counter at its last change (m_changeIndex).
// SignalChange stamps the object and moves the counter on; IsDirty(since) first lets the object
// raise its stamp from the children it owns (UpdateDirtiness, at most once per counter value) and
// then answers whether the stamp is newer than since. A new object counts as changed at its birth.
//
// Objects are freed by the collector only: Free on the main thread, or PreFree there followed by
// ThreadFree on the collector's thread. PreFree and Free take an object out of the shared tables;
// ThreadFree and the destructors release only the object's own memory. Main thread only, apart
// from ThreadFree.
#pragma once

#include <cstdint>

#include "core/ScriptObject.h"

struct GCContext;

// The change counter (starts at 0, only ever incremented) and the next track id.
extern int32_t g_CurrSeqObjChangeIndex;
extern int32_t g_CurrTrackID;

inline int GetCurrSeqObjChangeIndex() { return g_CurrSeqObjChangeIndex; }
inline int GetNextSeqObjChangeIndex() { return g_CurrSeqObjChangeIndex++; }
inline int GetTrackID() { return g_CurrTrackID++; }

class CSequenceBaseClass : public QZObjectBase {
 public:
  // Takes a collector slot and generation and stamps the object with the counter (moving it on).
  CSequenceBaseClass();
  ~CSequenceBaseClass() override;
  CSequenceBaseClass(const CSequenceBaseClass&) = delete;
  CSequenceBaseClass& operator=(const CSequenceBaseClass&) = delete;

  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // Raises m_changeIndex from the dirty objects below this one; the base owns none.
  virtual void UpdateDirtiness() {}
  bool IsDirty(int since);
  void SignalChange() { m_changeIndex = g_CurrSeqObjChangeIndex++; }

  int32_t m_changeIndex;
  int32_t m_lastCheckedIndex;
};

// Copies of texts kept by sequence objects (memory-manager storage; null stays null).
char* SequenceStrDup(const char* text);
void SequenceStrFree(char* text);
