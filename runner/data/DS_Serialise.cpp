// Container text: value encoding and the list and map readers and writers; see DS_Serialise.h.
//
// Counts are checked against the bytes left before anything is allocated: a text whose counts
// promise more than it holds fails the read (the container is left empty) instead of allocating
// what the count asks for. Kind codes that would need a live pointer or that carry ownership marks
// are never recreated from text.
#include "data/DS_Serialise.h"

#include <cstring>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/Console.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ValueConversion.h"
#include "data/DS_Common.h"
#include "data/DS_GCProxy.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/Stream.h"

namespace {

const int kCodeStack = 1;
const int kCodeQueue = 2;
const int kCodeList = 3;
const int kCodeMap = 4;
const int kCodePriority = 5;
const int kCodeGrid = 6;

// Smallest encoding of one value in each form: the kind code (legacy: code, double, length).
int MinValueBytes(int mode) { return mode == eDSRead_Legacy ? 16 : 4; }

void WriteArray(CStream& s, RefDynamicArrayOfRValue* a) {
  if (a == nullptr || STRING_HasBeenVisited(a) || STRING_NestingTooDeep()) {
    // A null array, an array met again inside itself (written once, as empty, to end the cycle),
    // or one nested too deep to write.
    s.WriteInteger(0);
    return;
  }
  int at = STRING_AddVisited(a);
  s.WriteInteger(a->m_length);
  for (int i = 0; i < a->m_length; i++) WriteValue(s, a->m_pArray[i]);
  STRING_RemoveVisited(a, at);
}

// A new array of n elements (real 0) for reading into.
RefDynamicArrayOfRValue* NewArray(int n) {
  RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
  if (n > 0) a->Resize(n);
  return a;
}

// Stores a freshly read array (one reference, taken over) into a value.
void StoreArray(RValue& value, RefDynamicArrayOfRValue* a) {
  value.pRefArray = a;
  value.flags = 0;
  value.kind = VALUE_ARRAY;
  DeterminePotentialRoot(GetContextStackTop(), a);
}

bool ReadElements(RefDynamicArrayOfRValue* a, CStream& s, int mode) {
  GCContextScope scope(a);
  for (int i = 0; i < a->m_length; i++)
    if (!ReadValue(a->m_pArray[i], s, mode)) return false;
  return true;
}

// count values into a new array stored in value.
bool ReadFlatArray(RValue& value, CStream& s, int mode, int count) {
  if (!DS_CountFits(s, count, MinValueBytes(mode))) return false;
  RefDynamicArrayOfRValue* a = NewArray(count);
  StoreArray(value, a);
  return ReadElements(a, s, mode);
}

// rows arrays, each an int32 count and that many values, into a new array of arrays.
bool ReadRows(RValue& value, CStream& s, int mode, int rows) {
  if (!DS_CountFits(s, rows, 4)) return false;
  RefDynamicArrayOfRValue* outer = NewArray(rows);
  StoreArray(value, outer);
  GCContextScope scope(outer);
  for (int r = 0; r < rows; r++) {
    RValue& row = outer->m_pArray[r];
    if (!ReadFlatArray(row, s, mode, s.ReadInteger())) return false;
  }
  return true;
}

void ReadStringValue(RValue& value, CStream& s) {
  char* text = s.ReadString();
  QZCreateString(&value, text != nullptr ? text : "");
  MemoryManager::Free(text);
}

}  // namespace

bool DS_CountFits(const CStream& s, int count, int minBytes) {
  if (count < 0) return false;
  int64_t left = s.m_Size - s.m_Position;
  if (left < 0) left = 0;
  return static_cast<int64_t>(count) * minBytes <= left;
}

int DS_ReadModeForHeader(int header, int code, bool legacy) {
  // In 64 bits: a header read from text may be any int, and the difference must not overflow.
  const int64_t version = static_cast<int64_t>(header) - static_cast<int64_t>(code) * 100;
  if (version < 1 || version > 3) return -1;
  if (legacy) return eDSRead_Legacy;
  return version == 1 ? eDSRead_Version1 : version == 2 ? eDSRead_Version2 : eDSRead_Current;
}

void WriteValue(CStream& s, const RValue& value) {
  uint32_t kind = value.kind & MASK_KIND_RVALUE;
  s.WriteInteger(static_cast<int>(kind));
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      s.WriteReal(value.val);
      break;
    case VALUE_STRING:
      s.WriteString(RValue_GetText(&value));
      break;
    case VALUE_ARRAY:
      WriteArray(s, value.pRefArray);
      break;
    case VALUE_PTR:
    case VALUE_INT64:
      s.WriteInteger64(value.v64);
      break;
    case VALUE_UNDEFINED:
      break;
    case VALUE_INT32:
      s.WriteInteger(value.v32);
      break;
    default:
      dbg_csol->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(value.kind));
      break;
  }
}

bool ReadValue(RValue& value, CStream& s, int mode) {
  FREE_RValue(&value);
  int code = s.ReadInteger();
  switch (mode) {
    case eDSRead_Legacy: {
      double d = s.ReadReal();
      char* text = s.ReadString();
      // The legacy form carries a double and a text for every value: strings keep the text,
      // undefined stays undefined, every other kind becomes the number.
      if (code == VALUE_STRING) {
        QZCreateString(&value, text != nullptr ? text : "");
      } else if (code != VALUE_UNDEFINED) {
        value.val = d;
        value.kind = code == VALUE_BOOL ? VALUE_BOOL : VALUE_REAL;
      }
      MemoryManager::Free(text);
      return true;
    }
    case eDSRead_Version1:
      switch (code) {
        case VALUE_STRING:
          ReadStringValue(value, s);
          return true;
        case VALUE_REAL:
          value.val = s.ReadReal();
          value.kind = VALUE_REAL;
          return true;
        case VALUE_ARRAY:
          return ReadRows(value, s, mode, s.ReadInteger());
        case VALUE_PTR:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
          // The kind with a zero payload; kinds that would need a live object stay undefined.
          value.kind = static_cast<uint32_t>(code);
          return true;
        default:
          return true;
      }
    default:
      break;
  }
  switch (code) {
    case VALUE_REAL:
    case VALUE_BOOL:
      value.val = s.ReadReal();
      value.kind = static_cast<uint32_t>(code);
      return true;
    case VALUE_STRING:
      ReadStringValue(value, s);
      return true;
    case VALUE_ARRAY: {
      int n = s.ReadInteger();
      if (mode == eDSRead_Version2) {
        if (n == 1) return ReadFlatArray(value, s, mode, s.ReadInteger());
        return ReadRows(value, s, mode, n);
      }
      return ReadFlatArray(value, s, mode, n);
    }
    case VALUE_PTR:
    case VALUE_INT64:
      value.v64 = s.ReadInteger64();
      value.kind = static_cast<uint32_t>(code);
      return true;
    case VALUE_UNDEFINED:
      return true;
    case VALUE_INT32:
      value.v32 = s.ReadInteger();
      value.kind = VALUE_INT32;
      return true;
    default:
      dbg_csol->Output("Attempting to ReadValue for unsupported type %d\n", code);
      return true;
  }
}

// ---- Lists ---------------------------------------------------------------------------------

void CDS_List::WriteToString(const char*& out) {
  CStream s(0);
  s.WriteInteger(DS_Header(kCodeList));
  s.WriteInteger(m_Count);
  for (int i = 0; i < m_Count; i++) WriteValue(s, m_pItems[i]);
  s.ConvertToString(out);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  s.ConvertFromString(text);
  int mode = DS_ReadModeForHeader(s.ReadInteger(), kCodeList, legacy);
  if (mode < 0) return false;
  Clear();
  int count = s.ReadInteger();
  if (!DS_CountFits(s, count, MinValueBytes(mode)) || !SetCapacity(count)) return false;
  RValue v;
  DS_SetUndefined(&v);
  bool ok = true;
  for (int i = 0; i < count && ok; i++) {
    ok = ReadValue(v, s, mode);
    if (ok) Add(&v);
  }
  FREE_RValue(&v);
  if (!ok) Clear();
  return ok;
}

// ---- Maps ----------------------------------------------------------------------------------

void CDS_Map::WriteToString(const char*& out) {
  CStream s(0);
  s.WriteInteger(DS_Header(kCodeMap));
  s.WriteInteger(Size());
  for (MapStore* e = FindFirst(); e != nullptr; e = Next(e)) {
    WriteValue(s, e->m_key);
    WriteValue(s, e->m_value);
  }
  s.ConvertToString(out);
}

namespace {

// One hexadecimal field of the legacy map form, from p up to the first NUL, ',' or ':'. A string
// field is its bytes two digits each; a real field is the double's 8 bytes from the most
// significant down (fewer digits leave the low bytes 0; digits beyond 16 and an odd last digit
// are ignored).
const char* ReadLegacyField(const char* p, bool isString, RValue* out) {
  const char* start = p;
  while (*p != 0 && *p != ',' && *p != ':') p++;
  int digits = static_cast<int>(p - start);
  if (isString) {
    int n = digits / 2;
    char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, true));
    for (int i = 0; i < n; i++) text[i] = static_cast<char>(Hex2Int(start[2 * i]) << 4 | Hex2Int(start[2 * i + 1]));
    QZCreateString(out, text);
    MemoryManager::Free(text);
  } else {
    uint8_t bytes[8] = {};
    int n = digits / 2 < 8 ? digits / 2 : 8;
    for (int i = 0; i < n; i++)
      bytes[7 - i] = static_cast<uint8_t>(Hex2Int(start[2 * i]) << 4 | Hex2Int(start[2 * i + 1]));
    double d;
    memcpy(&d, bytes, 8);
    FREE_RValue(out);
    DS_SetReal(out, d);
  }
  return p;
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text, bool) {
  Clear();
  if (text == nullptr || text[0] == 0 || text[1] == 0) return false;
  if (text[1] == ':') {
    const char* p = text;
    RValue key;
    RValue value;
    DS_SetUndefined(&key);
    DS_SetUndefined(&value);
    while (*p != 0 && p[1] != 0) {
      int flags = *p;
      p += 2;  // flag character and the ':' after it
      p = ReadLegacyField(p, (flags & 1) != 0, &key);
      if (*p == 0) break;  // a record that ends after its key is dropped
      p++;
      p = ReadLegacyField(p, (flags & 2) != 0, &value);
      Insert(&key, &value, DS_MapHash(&key));
      if (*p == 0) break;
      p++;
    }
    FREE_RValue(&key);
    FREE_RValue(&value);
    return true;
  }
  CStream s(0);
  s.ConvertFromString(text);
  int mode = DS_ReadModeForHeader(s.ReadInteger(), kCodeMap, false);
  if (mode < 0) return false;
  int count = s.ReadInteger();
  if (!DS_CountFits(s, count, 2 * MinValueBytes(mode))) return false;
  RValue key;
  RValue value;
  DS_SetUndefined(&key);
  DS_SetUndefined(&value);
  bool ok = true;
  for (int i = 0; i < count && ok; i++) {
    ok = ReadValue(key, s, mode) && ReadValue(value, s, mode);
    if (ok) Add(&key, &value);
  }
  FREE_RValue(&key);
  FREE_RValue(&value);
  if (!ok) Clear();
  return ok;
}

// ---- Stacks, queues, priority queues and grids ---------------------------------------------
//
// These readers read every value into temporary storage first and touch the container only once
// the whole text has read: a text that is not theirs, or whose counts promise more than it holds,
// leaves the container as it was.

namespace {

// Reads n values into a new zeroed block of at least capacity slots; null after a failed read
// (what was read is released). *collectable tells whether a read value needs the proxy.
RValue* ReadValues(CStream& s, int mode, int n, int capacity, bool* collectable) {
  if (!DS_CountFits(s, n, MinValueBytes(mode))) return nullptr;
  if (capacity < n) capacity = n;
  RValue* items = static_cast<RValue*>(
      MemoryManager::Alloc(sizeof(RValue) * static_cast<size_t>(capacity > 0 ? capacity : 1), __FILE__, __LINE__, true));
  for (int i = 0; i < n; i++) {
    if (!ReadValue(items[i], s, mode)) {
      for (int j = 0; j <= i; j++) FREE_RValue(&items[j]);
      MemoryManager::Free(items);
      return nullptr;
    }
    if (DS_IsCollectable(&items[i])) *collectable = true;
  }
  return items;
}

// Releases count slots and frees the block.
void FreeValues(RValue* items, int count) {
  if (items == nullptr) return;
  for (int i = 0; i < count; i++) FREE_RValue(&items[i]);
  MemoryManager::Free(items);
}

// Read values reach the container's slots without its proxy on the context stack; each
// collectable one is copied again in place with the proxy pushed, so the write barrier records
// the proxy as its holder, and the first reference is dropped.
void RecordHolder(DS_GCProxy* proxy, RValue* items, int count) {
  if (proxy == nullptr) return;
  GCContextScope scope(proxy);
  for (int i = 0; i < count; i++) {
    if (!DS_IsCollectable(&items[i])) continue;
    RValue first = items[i];
    DS_CopyInto(&items[i], &first);
    FREE_RValue(&first);
  }
}

}  // namespace

void CDS_Stack::WriteToString(const char*& out) {
  CStream s(0);
  s.WriteInteger(DS_Header(kCodeStack));
  s.WriteInteger(m_Count);
  for (int i = 0; i < m_Count; i++) WriteValue(s, m_pItems[i]);
  s.ConvertToString(out);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  s.ConvertFromString(text);
  int mode = DS_ReadModeForHeader(s.ReadInteger(), kCodeStack, legacy);
  if (mode < 0) return false;
  int count = s.ReadInteger();
  bool collectable = false;
  RValue* items = ReadValues(s, mode, count, count, &collectable);
  if (items == nullptr) return false;
  Clear();
  m_pItems = items;
  m_Count = m_Capacity = count;
  if (collectable) m_pProxy = new DS_GCProxy(DS_KIND_STACK, this);
  RecordHolder(m_pProxy, m_pItems, m_Count);
  return true;
}

void CDS_Queue::WriteToString(const char*& out) {
  CStream s(0);
  s.WriteInteger(DS_Header(kCodeQueue));
  s.WriteInteger(m_Tail);
  s.WriteInteger(m_Head);
  s.WriteInteger(m_Capacity);
  for (int i = 0; i < m_Capacity; i++) WriteValue(s, m_pItems[i]);
  s.ConvertToString(out);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  s.ConvertFromString(text);
  int mode = DS_ReadModeForHeader(s.ReadInteger(), kCodeQueue, legacy);
  if (mode < 0) return false;
  int tail = s.ReadInteger();
  int head = s.ReadInteger();
  int slots = s.ReadInteger();
  // The indices must describe slots the text gives, or a later dequeue would read outside them.
  if (head < 0 || head > tail || tail > slots) return false;
  bool collectable = false;
  RValue* items = ReadValues(s, mode, slots, slots, &collectable);
  if (items == nullptr) return false;
  Clear();
  MemoryManager::Free(m_pItems);
  m_pItems = items;
  m_Capacity = slots;
  m_Tail = tail;
  m_Head = head;
  if (collectable) m_pProxy = new DS_GCProxy(DS_KIND_QUEUE, this);
  RecordHolder(m_pProxy, m_pItems, m_Capacity);
  return true;
}

void CDS_Priority::WriteToString(const char*& out) {
  CStream s(0);
  s.WriteInteger(DS_Header(kCodePriority));
  s.WriteInteger(m_Count);
  for (int i = 0; i < m_Count; i++) WriteValue(s, m_pPriorities[i]);
  for (int i = 0; i < m_Count; i++) WriteValue(s, m_pValues[i]);
  s.ConvertToString(out);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  s.ConvertFromString(text);
  int mode = DS_ReadModeForHeader(s.ReadInteger(), kCodePriority, legacy);
  if (mode < 0) return false;
  int count = s.ReadInteger();
  bool collectable = false;
  if (!DS_CountFits(s, count, 2 * MinValueBytes(mode))) return false;
  RValue* priorities = ReadValues(s, mode, count, count, &collectable);
  if (priorities == nullptr) return false;
  RValue* values = ReadValues(s, mode, count, count, &collectable);
  if (values == nullptr) {
    FreeValues(priorities, count);
    return false;
  }
  Clear();
  m_pPriorities = priorities;
  m_pValues = values;
  m_Count = m_ValueCapacity = m_PriorityCapacity = count;
  if (collectable) m_pProxy = new DS_GCProxy(DS_KIND_PRIORITY, this);
  RecordHolder(m_pProxy, m_pValues, count);
  RecordHolder(m_pProxy, m_pPriorities, count);
  return true;
}

void CDS_Grid::WriteToString(const char*& out) {
  CStream s(0);
  s.WriteInteger(DS_Header(kCodeGrid));
  s.WriteInteger(m_Width);
  s.WriteInteger(m_Height);
  if (m_pCells != nullptr)
    for (int x = 0; x < m_Width; x++)
      for (int y = 0; y < m_Height; y++) WriteValue(s, *Cell(x, y));
  s.ConvertToString(out);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
  CStream s(0);
  s.ConvertFromString(text);
  int mode = DS_ReadModeForHeader(s.ReadInteger(), kCodeGrid, legacy);
  if (mode < 0) return false;
  int w = s.ReadInteger();
  int h = s.ReadInteger();
  int64_t cells = w > 0 && h > 0 ? static_cast<int64_t>(w) * h : 0;
  if (cells > INT32_MAX) return false;
  int n = static_cast<int>(cells);
  bool collectable = false;
  RValue* columns = ReadValues(s, mode, n, n, &collectable);
  if (columns == nullptr) return false;
  SetSize(w, h);
  if (n > 0 && m_pCells == nullptr) {
    FreeValues(columns, n);
    return false;
  }
  if (collectable && m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_GRID, this);
  // The text is column by column; the cells are row by row. Values move without touching
  // their counts.
  for (int i = 0; i < n; i++) *Cell(i / h, i % h) = columns[i];
  MemoryManager::Free(columns);
  RecordHolder(m_pProxy, m_pCells, n);
  return true;
}
