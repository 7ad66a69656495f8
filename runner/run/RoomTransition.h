// Room and game transitions: starting (or restarting) the game, entering and leaving a room,
// switching rooms, ending the game, and how persistent rooms and persistent instances survive a
// change.
//
// A persistent room's runtime copy stays in Run_Room_List (room/RoomRunTime.h) between visits; its
// non-persistent instances sleep with it (out of the id map and the object lists). Persistent
// instances leave each room in EndRoom (collected into persinst, with the name of the layer each
// was on) and join the next one in StartRoom without creation events. The main loop runs these
// functions after the step that set New_Room. Main thread only.
#pragma once

class CRoom;

// Set once the first room has started.
extern bool g_GameStarted;
// The layer names of the carried persistent instances, parallel to persinst (owned copies, or
// null for an instance that was on no named layer).
extern char** persinstlayernames;

// Starts (or restarts) the game in the first room of the room order (or the pending room);
// returns 0.
int StartGame();
void StartRoom(int index, bool newGame);
void EndRoom(bool gameEnding);
void SwitchRoom(int index);
// Ends the game: the room ends with Game End, every runtime room is destroyed.
void Run_EndGame();
// Loads the saved game named in Load_GameName.
void LoadGame();
void Run_Room_Set(CRoom* room);
