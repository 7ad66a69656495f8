// The room table, the room names and the room order; see Room.h. Rooms added, duplicated or
// assigned at run time, and navigation through the order, are in RoomRunTime.cpp.
#include <cstring>

#include "core/MemoryManager.h"
#include "data/DataFileBase.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "draw/GuiView.h"
#include "room/RoomDraw.h"
#include "room/RoomRunTime.h"

SRoomArray g_Rooms;
cARRAY_MEMORY<char const*> g_RoomNames;
SRoomOrder g_RoomOrder;

// Growing fills the new slots with null. Shrinking only shrinks the block and never deletes the
// rooms cut off, so callers delete them first, as Room_Free does. Any n <= 0 frees the block.
void SRoomArray::setLength(int n) {
  if (n <= 0) {
    MemoryManager::Free(m_pItems);
    m_pItems = nullptr;
    m_Length = 0;
    return;
  }
  m_pItems = static_cast<CRoom**>(
      MemoryManager::ReAlloc(m_pItems, sizeof(CRoom*) * static_cast<size_t>(n), __FILE__, __LINE__, false));
  for (int i = m_Length; i < n; ++i) m_pItems[i] = nullptr;
  m_Length = n;
}

void Room_Init() {
  g_Rooms.m_Length = 0;
  g_Rooms.m_pItems = nullptr;
  g_RoomNames.m_Length = 0;
  g_RoomNames.m_pItems = nullptr;
  g_RoomOrder.m_Length = 0;
  g_RoomOrder.m_pItems = nullptr;
  GuiView_Reset();
}

bool Room_LoadOrder(const uint8_t* header, uint32_t headerLength) {
  if (header == nullptr || headerLength < 4) return false;
  // The version is bits 8 to 15 of the header's first 32-bit word, and it picks where the order
  // count sits. For example, version 11 reads the count at offset 112, and any version above 13
  // reads it at offset 128.
  int version = static_cast<int>((WAD_U32(header) >> 8) & 0xFF);
  uint32_t at = version <= 7 ? 44 : version <= 9 ? 100 : version == 10 ? 104 : version == 11 ? 112
              : version == 12 ? 120 : version == 13 ? 124 : 128;
  if (headerLength < at + 4) return false;
  uint32_t count = WAD_U32(header + at);
  // Dividing the space left avoids overflowing count * 4. For example, headerLength 120 with at
  // 104 allows (120 - 104 - 4) / 4 = 3 entries.
  if (count > (headerLength - at - 4) / 4) return false;
  // The old order is replaced only after both bounds checks pass, so a failed load keeps it.
  MemoryManager::Free(g_RoomOrder.m_pItems);
  g_RoomOrder.m_pItems = nullptr;
  g_RoomOrder.m_Length = 0;
  if (count == 0) return true;
  g_RoomOrder.m_pItems = static_cast<int32_t*>(
      MemoryManager::Alloc(sizeof(int32_t) * count, __FILE__, __LINE__, false));
  std::memcpy(g_RoomOrder.m_pItems, header + at + 4, sizeof(int32_t) * count);
  g_RoomOrder.m_Length = static_cast<int32_t>(count);
  return true;
}

bool Room_Prepare() { return true; }

void Room_Free() {
  Run_Room = nullptr;
  // No Clean up events run, but each room releases what it owns (layers, lookups, views,
  // storage). Runtime copies go first: they may share their resource's record lists.
  for (int i = 0; i < Run_Room_List.m_Length; ++i) {
    CRoom::DeleteWithoutEvents(Run_Room_List.m_pItems[i]);
    Run_Room_List.m_pItems[i] = nullptr;
  }
  Run_Room_List.setLength(0);
  // With all set, every room kept aside is destroyed even if something still shares it, so this
  // must run before the table rooms go.
  Room_FreeReplaced();
  for (int i = 0; i < g_Rooms.m_Length; ++i) {
    CRoom::DeleteWithoutEvents(g_Rooms.m_pItems[i]);
    g_Rooms.m_pItems[i] = nullptr;
  }
  g_Rooms.setLength(0);
  MemoryManager::Free(g_RoomOrder.m_pItems);
  g_RoomOrder.m_pItems = nullptr;
  g_RoomOrder.m_Length = 0;
  g_RoomNames.setLength(0);
}

void FINALIZE_Room_Main() {
  Room_Free();
  Cursor_Subimage = 0;
}

// Counts only occupied slots, while Room_Number counts every slot, empty ones included.
int CountRooms() {
  int n = 0;
  for (int i = 0; i < g_Rooms.m_Length; ++i)
    if (g_Rooms.m_pItems[i] != nullptr) ++n;
  return n;
}

int Room_Number() { return g_Rooms.m_Length; }

bool Room_Exists(int index) { return index >= 0 && index < g_Rooms.m_Length && g_Rooms.m_pItems[index] != nullptr; }

CRoom* Room_Data(int index) { return (index >= 0 && index < g_Rooms.m_Length) ? g_Rooms.m_pItems[index] : nullptr; }

// An empty slot answers "<undefined>" even when a name is stored for it.
const char* Room_Name(int index) {
  if (!Room_Exists(index) || index >= g_RoomNames.m_Length || g_RoomNames.m_pItems[index] == nullptr)
    return "<undefined>";
  return g_RoomNames.m_pItems[index];
}

int Room_Find(const char* name) {
  if (name == nullptr) return -1;
  // With duplicate names, the lowest index wins.
  for (int i = 0; i < g_Rooms.m_Length && i < g_RoomNames.m_Length; ++i)
    if (g_Rooms.m_pItems[i] != nullptr && g_RoomNames.m_pItems[i] != nullptr && std::strcmp(g_RoomNames.m_pItems[i], name) == 0)
      return i;
  return -1;
}

// A null room finds the first empty slot.
int Room_Find(CRoom* room) {
  for (int i = 0; i < g_Rooms.m_Length; ++i)
    if (g_Rooms.m_pItems[i] == room) return i;
  return -1;
}
