// CDS_List: the growable list of values behind ds_list handles.
//
// Elements are slots 0 to count - 1 of a slot array; spare slots hold real 0 (never used, or
// vacated by Delete) or undefined (emptied by Clear), which Set exposes when it extends the list.
// The list holds counted copies; a copied array or struct makes the list's collector proxy
// (DS_GCProxy) on first need. Clear and the destructor destroy the lists and maps whose handles
// carry a mark (owned containers); Replace, Delete and Set do not.
//
// Only Clear (and so the destructor) takes the data-structure lock; every other operation runs
// under whatever lock the caller holds.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_List {
 public:
  CDS_List();
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const RValue* value);
  // Inserts before index, 0 to count (count appends); other indices do nothing.
  void Insert(int index, const RValue* value);
  // Stores at index, extending the list when index >= count; out (when given) first receives a
  // copy of what the slot held. A negative index reports an error and stores nothing (null).
  RValue* Set(int index, const RValue* value, RValue* out);
  // Overwrites an existing element; other indices do nothing.
  void Replace(int index, const RValue* value);
  void Delete(int index);
  // Index of the first equal element, or -1.
  int Find(const RValue* value) const;
  RValue* GetValue(int index) const {
    return index >= 0 && index < m_Count ? &m_pItems[index] : nullptr;
  }
  void Sort(bool ascending);
  void Shuffle();
  void Clear();
  // Shallow copy of source (marks included); a null source clears the list.
  void Assign(const CDS_List* source);
  int Size() const { return m_Count; }
  bool Empty() const { return m_Count == 0; }

  // Text form; out is a new memory-manager text the caller frees.
  void WriteToString(const char*& out);
  // False (list unchanged) when the text is not a list text.
  bool ReadFromString(const char* text, bool legacy);

  // Collector support over slots 0 to count - 1.
  void Mark4GC(unsigned* bitmap, int bits);
  void Add4GC(CGCGeneration* generation);
  void MarkOnlyChildren4GC(unsigned* bitmap, int bits);

  int32_t m_Count = 0;
  int32_t m_Capacity = 0;
  RValue* m_pItems = nullptr;
  uint32_t m_DestroyStamp = 0;
  DS_GCProxy* m_pProxy = nullptr;
  // Set while Clear runs, so that an ownership cycle cannot destroy the list under itself.
  bool m_bClearing = false;

 private:
  void EnsureProxy(const RValue* value);
  // Resizes the slot array to exactly capacity slots; new slots are real 0.
  bool SetCapacity(int capacity);
};
