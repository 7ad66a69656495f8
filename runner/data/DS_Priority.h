// CDS_Priority: the priority queue behind ds_priority handles: entries (value, priority) in two
// parallel slot arrays, in no particular order. Every search is a linear walk; the first entry
// (lowest slot) wins among equals, and a removal moves the last entry into the hole.
//
// Both arrays hold counted copies; the first array, struct or accessor stored as a value or a
// priority makes the collector proxy (DS_GCProxy, kind 6). Runs on the game thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  // The value of the lowest / highest priority; null when empty.
  RValue* FindMin() const;
  RValue* FindMax() const;
  // Removes that entry and copies its value into out; out is real 0 when empty.
  void DeleteMin(RValue& out);
  void DeleteMax(RValue& out);
  // The priority of the first entry holding value, or null.
  RValue* Find(const RValue* value) const;
  void Change(const RValue* value, const RValue* priority);
  void Delete(const RValue* value);
  bool Empty() const { return m_Count == 0; }
  int Size() const { return m_Count; }
  void Clear();
  // Shallow copy of source; null clears, itself does nothing.
  void Assign(const CDS_Priority* source);

  void WriteToString(const char*& out);
  bool ReadFromString(const char* text, bool legacy);

  // Collector support over every value slot, then every priority slot.
  void Mark4GC(unsigned* bitmap, int bits);
  void Add4GC(CGCGeneration* generation);
  void MarkOnlyChildren4GC(unsigned* bitmap, int bits);

  int32_t m_Count = 0;
  int32_t m_ValueCapacity = 0;
  RValue* m_pValues = nullptr;
  int32_t m_PriorityCapacity = 0;
  RValue* m_pPriorities = nullptr;
  DS_GCProxy* m_pProxy = nullptr;

  // Resizes both arrays to exactly capacity slots; new slots are real 0.
  bool SetCapacity(int capacity);
  void EnsureProxy(const RValue* value);

 private:
  // Slot of the lowest (sign -1) or highest (sign 1) priority; -1 when empty.
  int Select(int sign) const;
  int IndexOf(const RValue* value) const;
  void RemoveAt(int index);
};
