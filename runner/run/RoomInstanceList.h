// A room's instances as the room and its layers handle them (the lists themselves are declared in
// room/Room.h and defined in RoomInstanceList.cpp): made from creation records, copied, ended with
// the room, destroyed, placed on the layers, and the shared instance layer scripts run as. Main
// thread only.
#pragma once

class CInstance;
class CRoom;

// Makes the instances of source's creation records in room (no events run), recording their ids in
// room's m_pCreatedIDs.
void RoomInstances_Create(CRoom* room, CRoom* source);
// Gives room copies of source's live instances, ids included, active and deactivated.
void RoomInstances_Copy(CRoom* room, CRoom* source);
// The room (the running room while this runs) is being destroyed: with cleanUpEvents, Clean up
// runs on each of its instances that is neither marked, deactivated nor persistent; then the
// persistent instances carried out of the room are taken out of it, alive.
void RoomInstances_End(CRoom* room, bool cleanUpEvents);
// Places every instance of the id map on the room's layers.
void RoomInstances_PlaceAll(CRoom* room);
// Destroys the instance of that id once, with its Destroy and Clean up events, and marks it for the
// room's next removal pass; nothing for no instance or one already marked or being destroyed.
void RoomInstances_DestroyWithEvents(int id);

// A new instance of no object (the dummy object) for layer scripts and room code to run as, and
// its release (left to the collector while it runs).
CInstance* RoomInstances_NewScriptInstance();
void RoomInstances_FreeScriptInstance(CInstance* instance);
