// The debugger link's paged views of the six data-structure kinds and the single-element changes
// the IDE may make to them; see DebugState.h. A view shows at most 50 elements (or one grid column,
// or a whole grid of at most 400 cells), so one request stays small however large the structure.
#include <algorithm>

#include "core/ValueConversion.h"
#include "data/Buffer.h"
#include "data/DS_Common.h"
#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Queue.h"
#include "data/DS_Stack.h"
#include "data/DS_Tables.h"
#include "vm/DebugState.h"
#include "vm/DebugWire.h"

namespace {

// Elements per paged view. WriteDSSizeCount caps each list, map, stack, queue and priority view at
// this many.
constexpr int kWindow = 50;
// A grid request with no start column gets the whole grid only when width times height is at most
// this. A 20 by 20 grid (400 cells) comes whole; a 21 by 20 grid comes with 0 columns.
constexpr int kWholeGridCells = 400;

// Gives the structure in slot index of a table of numb slots. An index outside 0..numb-1 or a null
// table gives null, and so does a slot that holds null.
template <typename T>
T* Find(T** table, int numb, int index) {
  return index >= 0 && index < numb && table != nullptr ? table[index] : nullptr;
}

CDS_List* List(int i) { return Find(thelists, listnumb, i); }
CDS_Map* Map(int i) { return Find(themaps, mapnumb, i); }
CDS_Stack* Stack(int i) { return Find(Function_Data_Structures::thestacks, Function_Data_Structures::stacknumb, i); }
CDS_Queue* Queue(int i) { return Find(Function_Data_Structures::thequeues, Function_Data_Structures::queuenumb, i); }
CDS_Priority* Priority(int i) { return Find(Function_Data_Structures::theprio, Function_Data_Structures::prionumb, i); }
CDS_Grid* Grid(int i) { return Find(Function_Data_Structures::thegrids, Function_Data_Structures::gridnumb, i); }

// Reply for an index with no structure: one all-ones word where the size and count would be.
void Missing(Buffer_Standard* out) { dbgwire::U32(out, 0xFFFFFFFFu); }

// The element takes a copy of the value (a real or a string from the IDE).
void Replace(RValue* slot, const RValue& value) {
  // The slot's old value is released before the copy writes over it.
  DS_Release(slot);
  DS_CopyInto(slot, &value);
}

bool InRange(int position, int size) { return position >= 0 && position < size; }

}  // namespace

namespace VM {

// Writes the size and the count, returns the count, and normalises start for the caller's loop. A
// negative start asks for everything: it is granted only when size is at most 50, else the count
// is 0 and the IDE must page. With size 120, start 100 gives count 20, start 130 gives 0, and
// start -1 gives 0 with start set to 0.
int WriteDSSizeCount(Buffer_Standard* out, int size, int& start) {
  dbgwire::U32(out, static_cast<uint32_t>(size));
  int count;
  if (start < 0) {
    start = 0;
    count = size <= kWindow ? size : 0;
  } else {
    // A start past the end shows nothing.
    count = std::max(0, std::min(size - start, kWindow));
  }
  dbgwire::U32(out, static_cast<uint32_t>(count));
  return count;
}

void GetDSList(Buffer_Standard* out, int index, int start) {
  // Lists and maps are read under the data-structure lock; the stack, queue, priority and grid
  // views below take no lock.
  DS_AutoMutex lock;
  CDS_List* list = List(index);
  if (list == nullptr) return Missing(out);
  const int count = WriteDSSizeCount(out, list->Size(), start);
  for (int i = start; i < start + count; ++i) WriteRValueToBuffer(list->GetValue(i), out);
}

void GetDSMap(Buffer_Standard* out, int index, int start) {
  DS_AutoMutex lock;
  CDS_Map* map = Map(index);
  if (map == nullptr) return Missing(out);
  const int count = WriteDSSizeCount(out, map->Size(), start);
  MapStore* entry = map->FindFirst();
  // A map has no positions, so a page is found by stepping start entries from the first. The null
  // checks stop the walks early if the map yields fewer entries than Size reported.
  for (int i = 0; i < start && entry != nullptr; ++i) entry = map->Next(entry);
  for (int i = 0; i < count && entry != nullptr; ++i, entry = map->Next(entry)) {
    WriteRValueToBuffer(&entry->m_key, out);
    WriteRValueToBuffer(&entry->m_value, out);
  }
}

void GetDSStack(Buffer_Standard* out, int index, int start) {
  CDS_Stack* stack = Stack(index);
  if (stack == nullptr) return Missing(out);
  const int size = stack->Size();
  const int count = WriteDSSizeCount(out, size, start);
  // View position 0 is the top of the stack, the last item of m_pItems. With size 5 and start 1,
  // items 3, 2, 1, 0 are written.
  for (int i = 0; i < count; ++i) WriteRValueToBuffer(&stack->m_pItems[size - 1 - start - i], out);
}

void GetDSQueue(Buffer_Standard* out, int index, int start) {
  CDS_Queue* queue = Queue(index);
  if (queue == nullptr) return Missing(out);
  const int count = WriteDSSizeCount(out, queue->Size(), start);
  // The queue's items begin at m_Head, so view position i is item m_Head + i.
  for (int i = 0; i < count; ++i) WriteRValueToBuffer(&queue->m_pItems[queue->m_Head + start + i], out);
}

void GetDSPriority(Buffer_Standard* out, int index, int start) {
  CDS_Priority* prio = Priority(index);
  if (prio == nullptr) return Missing(out);
  const int count = WriteDSSizeCount(out, prio->Size(), start);
  for (int i = start; i < start + count; ++i) {
    WriteRValueToBuffer(&prio->m_pValues[i], out);
    // Each value is followed by its priority as a real.
    dbgwire::F64(out, REAL_RValue(&prio->m_pPriorities[i]));
  }
}

void GetDSGrid(Buffer_Standard* out, int index, int start) {
  CDS_Grid* grid = Grid(index);
  if (grid == nullptr) return Missing(out);
  const int width = grid->GetWidth();
  const int height = grid->GetHeight();
  dbgwire::U32(out, static_cast<uint32_t>(width));
  dbgwire::U32(out, static_cast<uint32_t>(height));
  // A negative start asks for the whole grid; otherwise start names the one column x shown. Cells
  // go out column by column, each column from y 0 to height-1.
  int first = start;
  int columns;
  if (start < 0) {
    first = 0;
    columns = static_cast<int64_t>(width) * height <= kWholeGridCells ? width : 0;
  } else {
    columns = start < width ? 1 : 0;  // a column at or past the width has no cells
  }
  // This overrides both branches: a width or height of 0 or less would otherwise pass the 400-cell
  // test (0 cells) and give width columns.
  if (width <= 0 || height <= 0) columns = 0;  // a grid without cells
  dbgwire::U32(out, static_cast<uint32_t>(columns));
  for (int x = first; x < first + columns; ++x)
    for (int y = 0; y < height; ++y) WriteRValueToBuffer(grid->Cell(x, y), out);
}

// Positions count as the views do: lists and priorities by index, maps by walk order, stacks from
// the top, queues from the head. On false nothing is changed.
bool PokeDSList(int index, int position, RValue& value) {
  DS_AutoMutex lock;
  CDS_List* list = List(index);
  if (list == nullptr || !InRange(position, list->Size())) return false;
  Replace(list->GetValue(position), value);
  return true;
}

bool PokeDSMap(int index, int position, RValue& value) {
  DS_AutoMutex lock;
  CDS_Map* map = Map(index);
  if (map == nullptr || !InRange(position, map->Size())) return false;
  MapStore* entry = map->FindFirst();
  for (int i = 0; i < position && entry != nullptr; ++i) entry = map->Next(entry);
  // Only the entry's value changes; its key stays.
  if (entry == nullptr) return false;
  Replace(&entry->m_value, value);
  return true;
}

bool PokeDSStack(int index, int position, RValue& value) {
  CDS_Stack* stack = Stack(index);
  if (stack == nullptr || !InRange(position, stack->Size())) return false;
  // Position 0 is the top item, m_pItems[size-1], matching GetDSStack.
  Replace(&stack->m_pItems[stack->Size() - 1 - position], value);
  return true;
}

bool PokeDSQueue(int index, int position, RValue& value) {
  CDS_Queue* queue = Queue(index);
  if (queue == nullptr || !InRange(position, queue->Size())) return false;
  Replace(&queue->m_pItems[queue->m_Head + position], value);
  return true;
}

bool PokeDSPriority(int index, int position, RValue& value) {
  CDS_Priority* prio = Priority(index);
  if (prio == nullptr || !InRange(position, prio->Size())) return false;
  // Only the value changes; its priority stays, so the element's place by priority is kept.
  Replace(&prio->m_pValues[position], value);
  return true;
}

bool PokeDSGrid(int index, int x, int y, RValue& value) {
  CDS_Grid* grid = Grid(index);
  if (grid == nullptr || !grid->InGrid(x, y)) return false;
  // Unlike the other pokes, the grid stores through Set rather than Replace.
  grid->Set(x, y, &value);
  return true;
}

}  // namespace VM
