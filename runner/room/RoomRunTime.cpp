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

// Rooms that room_assign took out of the table while another room still shared their creation
// data (see CRoom::IsSharedBy), or while one was the running room. Each is destroyed, without
// events, once no room in the table, no runtime copy and not the running room shares it any
// more: checked on every room_assign, and Room_Free takes the rest.
SRoomArray g_ReplacedRooms;

bool SharedByAny(const CRoom* room, const SRoomArray& rooms) {
  for (int i = 0; i < rooms.m_Length; ++i)
    if (room->IsSharedBy(rooms.m_pItems[i])) return true;
  return false;
}

bool StillShared(const CRoom* room) {
  // The running room itself is never destroyed here.
  if (room == Run_Room) return true;
  return SharedByAny(room, g_Rooms) || SharedByAny(room, Run_Room_List) || room->IsSharedBy(Run_Room);
}

// Destroys every replaced room that nothing shares any more (with all, every one).
void ReleaseReplaced(bool all) {
  int kept = 0;
  for (int i = 0; i < g_ReplacedRooms.m_Length; ++i) {
    CRoom* room = g_ReplacedRooms.m_pItems[i];
    if (!all && StillShared(room)) g_ReplacedRooms.m_pItems[kept++] = room;
    else CRoom::DeleteWithoutEvents(room);
  }
  g_ReplacedRooms.setLength(kept);
}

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
  CRoom* replaced = g_Rooms.m_pItems[index];
  CRoom* room = new CRoom();
  g_Rooms.m_pItems[index] = room;
  // The new resource shares the source's creation records; its instances are made when it
  // starts, like any resource's.
  room->Assign(g_Rooms.m_pItems[source], false, false);
  // The room that was there goes now unless a running copy, a duplicate or a room assigned from
  // it still shares its creation code or records; then it waits (with what it owns) until none
  // does. No events run: a resource has no live instances of its own.
  const int waiting = g_ReplacedRooms.m_Length;
  g_ReplacedRooms.setLength(waiting + 1);
  g_ReplacedRooms.m_pItems[waiting] = replaced;
  ReleaseReplaced(false);
  return true;
}

void Room_FreeReplaced() { ReleaseReplaced(true); }
