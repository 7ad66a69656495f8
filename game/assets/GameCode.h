// The game's code entries: the list that fixes the code index of every compiled event, room creation
// code, script and global script. The recipe writes these indices into the data file (object events,
// room creation code, the script table and the global-script list); the game's compiled-code table
// (game/GameTables.cpp) expands the same lists in the same order, so an index always names the same
// function on both sides.
//
// Code order: the generated pre-create event of every object (object order), then TOLVIC_EVENTS,
// TOLVIC_ROOM_CODE, TOLVIC_SCRIPT_ASSETS (the binders), TOLVIC_SCRIPTS and TOLVIC_GLOBAL_SCRIPTS.
// Code that writes a new handler adds its line here and its function under game/.
#pragma once

// Object events other than the generated pre-create:
//   EVENT(object, Type, subtype)  kql_Object_<object>_<Type>_<subtype>
//   COLLISION(object, other)      kql_Object_<object>_Collision_<other>
// Types: Create, Destroy, Alarm, Step, Keyboard, Mouse, Other, Draw, KeyPress, KeyRelease, CleanUp,
// Gesture (the event numbering of the runner).
#define TOLVIC_EVENTS(EVENT, COLLISION) \
  EVENT(oPermanentRecord, Create, 0)

// Rooms with creation code: ROOM(room), compiled as kql_Room_<room>_Create.
#define TOLVIC_ROOM_CODE(ROOM)

// Script assets: ASSET(asset), whose binder kql_GlobalScript_<asset> publishes its scripts as
// globals; it runs from the global-script list at start-up.
#define TOLVIC_SCRIPT_ASSETS(ASSET) \
  ASSET(pal_swap_init_system)

// Scripts: SCRIPT(asset, name), compiled as kql_Script_<name>.
#define TOLVIC_SCRIPTS(SCRIPT) \
  SCRIPT(pal_swap_init_system, pal_swap_init_system)

// The numbered global scripts: GLOBAL(n), compiled as kql_GlobalScript_<n>; they run after the
// binders, in list order.
#define TOLVIC_GLOBAL_SCRIPTS(GLOBAL)
