// CDS_Stack: the growable stack of values behind ds_stack handles.
//
// Values are slots 0 to count - 1, the top being the last; spare slots hold real 0. The stack
// holds counted copies; the first array, struct or accessor pushed makes its collector proxy
// (DS_GCProxy, kind 3). Clear and destruction release every value and detach the proxy. Runs on
// the game thread only.
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DS_GCProxy;
class CGCGeneration;

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // Removes the top value and gives its slot, which still holds the value until the next push
  // over it (the caller copies it first); null when empty.
  RValue* Pop();
  RValue* Top() const { return m_Count == 0 ? nullptr : &m_pItems[m_Count - 1]; }
  bool Empty() const { return m_Count == 0; }
  int Size() const { return m_Count; }
  void Clear();
  // Shallow copy of source; a stack assigned to itself is left as it is.
  void Assign(const CDS_Stack* source);

  void WriteToString(const char*& out);
  bool ReadFromString(const char* text, bool legacy);

  void Mark4GC(unsigned* bitmap, int bits);
  void Add4GC(CGCGeneration* generation);
  void MarkOnlyChildren4GC(unsigned* bitmap, int bits);

  int32_t m_Count = 0;
  int32_t m_Capacity = 0;
  RValue* m_pItems = nullptr;
  DS_GCProxy* m_pProxy = nullptr;

  // Resizes the storage to exactly capacity slots; new slots are real 0.
  bool SetCapacity(int capacity);
  void EnsureProxy(const RValue* value);
};
