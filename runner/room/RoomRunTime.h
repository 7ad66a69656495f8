// Rooms made at run time and navigation through the room order: room_add, room_duplicate and
// room_assign call Room_Add / Room_Duplicate / Room_Assign; room_next, room_previous and the room
// changes ask Room_Next / Room_Previous / Room_First / Room_Last. The table itself (g_Rooms,
// g_RoomNames, g_RoomOrder, Room_Exists, Room_Data, Room_Name, Room_Find ...) is in room/Room.h.
//
// Also declares the run loop's runtime room copies and carried persistent instances, which room
// destruction and room copies read. Main thread only.
#pragma once

#include "room/Room.h"

class CInstance;

// Appends a new empty room named "__newroom<index>" with a creation storage of its own; returns
// its index. It is not in the room order.
int Room_Add();
// Appends a copy of the room at index (settings, layers, its own copy of the creation records, no
// live instances), named "__newroom<new index>"; -1 when index holds no room.
int Room_Duplicate(int index);
// Replaces the room at index by a new copy of the room at source that instantiates the source's
// creation records; false when either index holds no room. Assigning a room to itself changes
// nothing (and answers true). The replaced room is destroyed (no events) as soon as no other room
// shares its creation code or records; until then it is kept aside, and rooms kept aside are
// released by later calls and by Room_FreeReplaced.
bool Room_Assign(int index, int source);
// Destroys every room that Room_Assign kept aside (Room_Free calls it after the runtime copies).
void Room_FreeReplaced();

// First and last entries of the room order; -1 when the order is empty.
int Room_First();
int Room_Last();
// The neighbours of a room in the order. With fewer than two entries both answer -1; a room that
// is not in the order (or the first, for Room_Previous / the last, for Room_Next) answers the
// second-to-last entry (Room_Previous) or the second entry (Room_Next). Callers test for the
// first and last room themselves.
int Room_Previous(int room);
int Room_Next(int room);

// The runtime room copies by room index (persistent rooms kept between visits), owned by the run
// loop's room changes; Room_Free releases what is left.
extern SRoomArray Run_Room_List;
// The persistent instances carried from the room being left into the next one, in carry order.
extern CInstance** persinst;
extern int persnumb;
