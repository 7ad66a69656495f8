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
#define TOLVIC_EVENTS(EVENT, COLLISION)   \
  EVENT(oPermanentRecord, Create, 0)      \
  EVENT(oPermanentRecord, Step, 0)        \
  EVENT(oPermanentRecord, Draw, 64)       \
  EVENT(oResolutionManager, Create, 0)    \
  EVENT(oResolutionManager, Alarm, 0)     \
  EVENT(oResolutionManager, Step, 0)      \
  EVENT(oResolutionManager, Step, 2)      \
  EVENT(oResolutionManager, Other, 4)     \
  EVENT(oResolutionManager, Other, 5)     \
  EVENT(oResolutionManager, Draw, 64)     \
  EVENT(oDebug, Create, 0)                \
  EVENT(oDebug, Step, 0)                  \
  EVENT(oDebug, Draw, 64)                \
  EVENT(oSoundControl, Create, 0)         \
  EVENT(oSoundControl, Alarm, 0)          \
  EVENT(oSoundControl, Alarm, 1)          \
  EVENT(oSoundControl, Other, 72)         \
  EVENT(oSaverLoader, Create, 0)          \
  EVENT(oSaverLoader, Other, 4)           \
  EVENT(oSaverLoader, Step, 2)            \
  EVENT(oSteamIntegrator, Create, 0)      \
  EVENT(oSteamIntegrator, Step, 0)        \
  EVENT(oSteamIntegrator, Other, 4)       \
  EVENT(oSplashScreen, Create, 0)         \
  EVENT(oSplashScreen, Alarm, 0)          \
  EVENT(oSplashScreen, Step, 0)           \
  EVENT(oOpeningCutscene, Create, 0)      \
  EVENT(oOpeningCutscene, Step, 0)        \
  EVENT(oOpeningCutscene, Draw, 0)        \
  EVENT(oOpeningToBlack, Other, 7)        \
  EVENT(oOpeningFromBlack, Other, 7)      \
  EVENT(oTitleScreenSelector, Create, 0)  \
  EVENT(oTitleScreenSelector, Step, 0)    \
  EVENT(oTitleScreenController, Step, 0)  \
  EVENT(oTitleScreenScroller, Step, 0)

// Rooms with creation code: ROOM(room), compiled as kql_Room_<room>_Create.
#define TOLVIC_ROOM_CODE(ROOM) \
  ROOM(roomInit)               \
  ROOM(roomSplashScreen)       \
  ROOM(roomIntroCutscene)      \
  ROOM(roomTitleScreen)        \
  ROOM(roomPrepare)            \
  ROOM(roomOptions)            \
  ROOM(roomLevelStart)         \
  ROOM(roomGameOver)

// Script assets: ASSET(asset), whose binder kql_GlobalScript_<asset> publishes its scripts as
// globals; it runs from the global-script list at start-up.
#define TOLVIC_SCRIPT_ASSETS(ASSET) \
  ASSET(pal_swap_init_system) \
  ASSET(round_n) \
  ASSET(dPolar_To_Cartesian) \
  ASSET(Cartesian_To_dPolar) \
  ASSET(randomDsListMember) \
  ASSET(GetMultipleRandomNumbers) \
  ASSET(__global_object_depths) \
  ASSET(__init_action) \
  ASSET(__init_global) \
  ASSET(object_get_depth) \
  ASSET(instance_create) \
  ASSET(draw_set_blend_mode) \
  ASSET(texture_set_interpolation) \
  ASSET(action_end_game) \
  ASSET(action_restart_game) \
  ASSET(ChangeResolution) \
  ASSET(display_write_specs) \
  ASSET(PlayMusic) \
  ASSET(SaveStringToFile) \
  ASSET(LoadJSONFromFile) \
  ASSET(EraseAllSaveData) \
  ASSET(ResetSteam)

// Scripts: SCRIPT(asset, name), compiled as kql_Script_<name>.
#define TOLVIC_SCRIPTS(SCRIPT) \
  SCRIPT(pal_swap_init_system, pal_swap_init_system) \
  SCRIPT(round_n, round_n) \
  SCRIPT(dPolar_To_Cartesian, dPolar_To_Cartesian) \
  SCRIPT(Cartesian_To_dPolar, Cartesian_To_dPolar) \
  SCRIPT(randomDsListMember, randomDsListMember) \
  SCRIPT(GetMultipleRandomNumbers, GetMultipleRandomNumbers) \
  SCRIPT(__global_object_depths, __global_object_depths) \
  SCRIPT(__init_action, __init_action) \
  SCRIPT(__init_global, __init_global) \
  SCRIPT(object_get_depth, object_get_depth) \
  SCRIPT(instance_create, instance_create) \
  SCRIPT(draw_set_blend_mode, draw_set_blend_mode) \
  SCRIPT(texture_set_interpolation, texture_set_interpolation) \
  SCRIPT(action_end_game, action_end_game) \
  SCRIPT(action_restart_game, action_restart_game) \
  SCRIPT(ChangeResolution, ChangeResolution) \
  SCRIPT(display_write_specs, display_write_specs) \
  SCRIPT(PlayMusic, PlayMusic) \
  SCRIPT(SaveStringToFile, SaveStringToFile) \
  SCRIPT(LoadJSONFromFile, LoadJSONFromFile) \
  SCRIPT(EraseAllSaveData, EraseAllSaveData) \
  SCRIPT(ResetSteam, ResetSteam)

// The numbered global scripts: GLOBAL(n), compiled as kql_GlobalScript_<n>; they run after the
// binders, in list order.
#define TOLVIC_GLOBAL_SCRIPTS(GLOBAL) \
  GLOBAL(0) GLOBAL(1) GLOBAL(2)
