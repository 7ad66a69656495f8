// CDS_Queue: the growable queue of values behind ds_queue handles.
//
// The queue's values are slots head to tail - 1. A dequeue hands out the head slot without
// releasing it, so slots below the head keep the values already dequeued until the queue is
// compacted (once the head has reached both 16 and half the tail), cleared or destroyed; slots
// from the tail on are spare. The text form writes every slot up to the capacity. The first
// array, struct or accessor enqueued makes the collector proxy (DS_GCProxy, kind 4). Runs on the
// game thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // The head slot, still holding the value (the caller copies it before the next enqueue);
  // null when empty.
  RValue* Dequeue();
  RValue* Head() const { return m_Head == m_Tail ? nullptr : &m_pItems[m_Head]; }
  RValue* Tail() const { return m_Head == m_Tail ? nullptr : &m_pItems[m_Tail - 1]; }
  bool Empty() const { return m_Head == m_Tail; }
  int Size() const { return m_Tail - m_Head; }
  int GetSize() const { return m_Tail - m_Head; }
  // Releases every slot; head, tail and capacity 0 (the storage is kept for reuse).
  void Clear();
  // Shallow copy of source (every slot up to its capacity); null clears, itself does nothing.
  void Assign(const CDS_Queue* source);

  void WriteToString(const char*& out);
  bool ReadFromString(const char* text, bool legacy);

  // Collector support over every slot up to the capacity.
  void Mark4GC(unsigned* bitmap, int bits);
  void Add4GC(CGCGeneration* generation);
  void MarkOnlyChildren4GC(unsigned* bitmap, int bits);

  int32_t m_Tail = 0;
  int32_t m_Head = 0;
  int32_t m_Capacity = 0;
  RValue* m_pItems = nullptr;
  DS_GCProxy* m_pProxy = nullptr;

  // Resizes the storage to exactly capacity slots; slots from the old capacity on are real 0.
  bool SetCapacity(int capacity);
  void EnsureProxy(const RValue* value);
};
