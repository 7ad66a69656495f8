// Handle look-up shared by the stack, queue, priority-queue and grid built-ins: each kind keeps
// its own table (DS_Tables.h), and every handler reports an invalid handle the same way.
#pragma once

#include "core/Error.h"
#include "core/Function.h"
#include "core/RValue.h"
#include "data/DS_Tables.h"

constexpr const char* kDsNoSuchStructure = "Data structure with index does not exist.";

// The live container of a handle, or null; no report.
template <typename T>
inline T* DS_Lookup(T** table, int numb, int h) {
  return h >= 0 && h < numb ? table[h] : nullptr;
}

// The live container of a handle; otherwise the report and null.
template <typename T>
T* DS_Checked(T** table, int numb, int h) {
  T* c = DS_Lookup(table, numb, h);
  if (c == nullptr) QZError("%s", kDsNoSuchStructure);
  return c;
}

// A new container in the lowest free slot of its table; its handle, or -1.
template <typename T, typename... A>
int DS_Create(T**& table, int& numb, int& capacity, int& firstFree, A... sizes) {
  int h = DS_ReserveSlot(table, numb, capacity, firstFree);
  if (h >= 0) table[h] = new T(sizes...);
  return h;
}

// Deletes the container of a handle and empties its slot; an empty slot is reported.
template <typename T>
void DS_Destroy(T** table, int numb, int& firstFree, int h) {
  T* c = DS_Checked(table, numb, h);
  if (c == nullptr) return;
  table[h] = nullptr;
  DS_SlotFreed(firstFree, h);
  delete c;
}

// The read built-ins' legacy flag: only with exactly three arguments.
inline bool DS_LegacyInt(int argc, RValue* args) { return argc == 3 && QZGetInt32(args, 2) > 0; }
