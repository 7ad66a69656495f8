// Rooms made at run time (room_add, room_duplicate, room_assign) and navigation through the room
// order; see RoomRunTime.h. The table's loading, lookups and release are in RoomTable.cpp.
#include "room/RoomRunTime.h"

#include <cstdio>

#include "core/MemoryManager.h"
#include "core/RValue.h"

SRoomArray Run_Room_List;
CInstance** persinst = nullptr;
int persnumb = 0;

int Room_First() { return g_RoomOrder.m_Length > 0 ? g_RoomOrder.m_pItems[0] : -1; }

int Room_Last() { return g_RoomOrder.m_Length > 0 ? g_RoomOrder.m_pItems[g_RoomOrder.m_Length - 1] : -1; }

int Room_Previous(int room) {
  const int n = g_RoomOrder.m_Length;
  if (n < 2) return -1;
  const int32_t* order = g_RoomOrder.m_pItems;
  for (int i = 1; i < n; ++i)
    if (order[i] == room) return order[i - 1];
  return order[n - 2];
}

int Room_Next(int room) {
  const int n = g_RoomOrder.m_Length;
  if (n < 2) return -1;
  const int32_t* order = g_RoomOrder.m_pItems;
  for (int i = n - 2; i >= 0; --i)
    if (order[i] == room) return order[i + 1];
  return order[1];
}

namespace {

// Makes slot index of both tables exist (the two tables stay parallel).
void GrowTables(int index) {
  if (g_Rooms.m_Length <= index) g_Rooms.setLength(index + 1);
  if (g_RoomNames.m_Length <= index) g_RoomNames.setLength(index + 1);
}

void SetNewRoomName(int index) {
  char name[128];
  std::snprintf(name, sizeof(name), "__newroom%d", index);
  GrowTables(index);
  g_RoomNames.m_pItems[index] = QZStrDup(name);
}

}  // namespace

int Room_Add() {
  const int index = g_RoomNames.m_Length;
  SetNewRoomName(index);
  CRoom* room = new CRoom();
  room->CreateWADStorage();
  g_Rooms.m_pItems[index] = room;
  return index;
}

int Room_Duplicate(int index) {
  if (!Room_Exists(index)) return -1;
  const int newIndex = g_Rooms.m_Length;
  SetNewRoomName(newIndex);
  CRoom* room = new CRoom();
  room->m_isDuplicate = true;
  g_Rooms.m_pItems[newIndex] = room;
  room->Assign(g_Rooms.m_pItems[index], false, false);
  return newIndex;
}

bool Room_Assign(int index, int source) {
  if (!Room_Exists(index) || !Room_Exists(source)) return false;
  if (index == source) return true;
  // The room that was there is not destroyed: running copies may still share its records.
  CRoom* room = new CRoom();
  g_Rooms.m_pItems[index] = room;
  // The new resource shares the source's creation records; its instances are made when it
  // starts, like any resource's.
  room->Assign(g_Rooms.m_pItems[source], false, false);
  return true;
}
