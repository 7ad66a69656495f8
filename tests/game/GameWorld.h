// The game's own data file run in process: loaded with the game's compiled code, prepared as at
// start-up (binders and global scripts run, objects and rooms prepared) and a room entered, so
// that tests and benchmarks can call the game's scripts on the real objects, layers and built-ins.
// Headless: nothing is drawn. One world at a time (the runner's state is global).
#pragma once

// Loads `dataFile` and enters room `room`; false (with the reason in `why`) when it cannot. The
// world of the same file, once started, is kept (the room is not entered again); another file ends
// it and starts afresh. The errors of the room's instances that read the game's services are let
// pass on this first entry.
bool GameWorld_Start(const char* dataFile, int room, const char** why);
// The game's persistent services that the play objects read, made as the start-up room makes them
// (on the room's "Instances" layer; audio groups not loaded): the permanent record and the sound
// controller, unless they exist. Tests drop them again when they end, since other tests of the
// process rebuild the object table under any instance left.
void GameWorld_MakeServices();
void GameWorld_DropServices();
// One step of the runner (DoAStep): every stage in order, drawing included when a drawing context
// exists. A room change it asks for is left pending (New_Room).
void GameWorld_Step();
// Leaves the current room and enters `room` as a room change does: persistent instances stay.
void GameWorld_EnterRoom(int room);
// Removes the instances marked for destruction, as the end of a step does.
void GameWorld_RemoveMarked();
// What the end of a step does: the marked instances go, and a generational collection runs.
void GameWorld_EndStep();
// Instances of the object or a descendant that are not marked for destruction: the active ones,
// and with `deactivated` also the deactivated ones.
int GameWorld_Count(int object, bool deactivated);
// Every instance the room holds, marked or not, active or not.
int GameWorld_AllInstances();
// The ds_lists that exist.
int GameWorld_Lists();
// Destroys every instance of the room that is not persistent (activated first) and removes it.
void GameWorld_Clear();
// Ends the game as the runner does at exit, freeing what the start loaded; the tests call it
// after the last test (GameWorldEnvironment.cpp), and tests that load a data file themselves call
// it first. A GameWorld_Start after it starts the world again. Nothing when no world is running.
void GameWorld_End();
