// The room and game built-ins; see Function_GameRoom.h.
#include "run/Function_GameRoom.h"

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/GarbageCollector.h"
#include "core/OwnedRValue.h"
#include "core/Timing.h"
#include "room/RoomRunTime.h"
#include "run/Code.h"
#include "run/DataFile.h"
#include "run/MainLoop.h"
#include "run/RunGlobals.h"
#include "run/SaveGame.h"

// While true, GameEnd only records the return code and returns, so a game_end call made from
// inside a game-end script does not start a second end.
bool g_InEndGame = false;
// While true, Command_EndGame returns at once: no game-end scripts run and no ROOM_ENDGAME request
// is written.
bool g_DebuggerRestartingGame = false;

namespace {

// True once an end or an abort is already pending; RequestRoom checks it so that a later room
// request cannot replace that pending end.
bool Ending() { return New_Room == ROOM_ENDGAME || New_Room == ROOM_ABORTGAME; }

// The request of a room (the exit check, the request, the existence check).
void RequestRoom(int room) {
  if (Ending()) {
    dbg_csol->Output("Unable to change room when exiting the game\n");
    return;
  }
  // Each accepted request also clears Transition_Kind to 0.
  New_Room = room;
  Transition_Kind = 0;
  // An unknown room number becomes an abort request before the error is reported, so the main loop
  // ends the game instead of entering a room that does not exist.
  if (!Room_Exists(room)) {
    New_Room = ROOM_ABORTGAME;
    QZError("Unexisting room number: %d", room);
  }
}

void GameEnd(int argc, RValue* args) {
  // The code is stored before the reentry check, so game_end(3) called during the game-end scripts
  // still sets g_ReturnCode to 3 even though nothing else happens.
  if (argc >= 1) g_ReturnCode = QZGetInt32(args, 0);
  if (g_InEndGame) return;
  // The marker goes to the release console before the game-end scripts run, with the return code
  // known at that moment.
  rel_csol->Output("###game_end###%d\n", g_ReturnCode);
  Command_EndGame();
}

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_GotoRoom(QZGetInt32(args, 0)); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_PreviousRoom(); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_NextRoom(); }

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int room = QZGetInt32(args, 0);
  // Answers -1 for an unknown room or for the first room in the order, otherwise the previous
  // room's number; room_next below mirrors this at the last room.
  Result_Real(result, !Room_Exists(room) || room == Room_First() ? -1.0 : Room_Previous(room));
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int room = QZGetInt32(args, 0);
  Result_Real(result, !Room_Exists(room) || room == Room_Last() ? -1.0 : Room_Next(room));
}

void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_CurrentRoom(); }
void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GameEnd(argc, args); }
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RestartGame(); }
void F_GameLoad(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_LoadGame(QZGetString(args, 0)); }
void F_GameSave(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_SaveGame(QZGetString(args, 0)); }
// The buffer forms pass an integer argument to the same save and load commands as the string
// forms.
void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_SaveGame(QZGetInt32(args, 0)); }
void F_GameLoadBuffer(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_LoadGame(QZGetInt32(args, 0)); }
// Transitions are not supported: both rows always answer -1.
void F_TransitionDefine(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1.0); }
void F_TransitionExists(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1.0); }

void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Widened before the product, so that long waits meet the 3-second cap instead of wrapping.
  int64_t us = static_cast<int64_t>(QZGetInt32(args, 0)) * 1000;
  Timing_Sleep(us, false);
}

// The argument is ignored; the get form always answers -1.
void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, -1.0); }

struct Entry {
  const char* name;
  TRoutine handler;
  int argc;
};

// game_end's argument count of -1 lets it take an optional return code, which GameEnd reads only
// when argc is at least 1.
const Entry kRoomFunctions[] = {
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, -1},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
    {"sleep", F_Sleep, 1},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0},
};

}  // namespace

void InitGameRoomFunctions() {
  for (const Entry& e : kRoomFunctions) Function_Add(e.name, e.handler, e.argc, true);
}

void Command_GotoRoom(int room) { RequestRoom(room); }

// Restarting the room is a request for the current room, so it goes through the same ending check
// and transition reset as any other room change.
void Command_CurrentRoom() { RequestRoom(Current_Room); }

void Command_PreviousRoom() {
  // At the first room there is no predecessor, so the abort is written directly and the error
  // reported without calling RequestRoom.
  if (Current_Room == Room_First()) {
    New_Room = ROOM_ABORTGAME;
    QZError("Moving to previous room before the first room.");
    return;
  }
  RequestRoom(Room_Previous(Current_Room));
}

void Command_NextRoom() {
  if (Current_Room == Room_Last()) {
    New_Room = ROOM_ABORTGAME;
    QZError("Moving to next room after the last room.");
    return;
  }
  RequestRoom(Room_Next(Current_Room));
}

void Command_EndGame() {
  if (g_DebuggerRestartingGame) return;
  g_InEndGame = true;
  // The guard clears g_InEndGame when the function's scope is left, whichever way the script loop
  // exits.
  struct Clear {
    ~Clear() { g_InEndGame = false; }
  } clear;
  // Each script runs with the global object as both self and other; its result is discarded.
  for (int i = 0; i < g_numGameEndScripts; ++i) {
    CCode code(g_pGameEndScripts[i], false);
    OwnedRValue result;
    RValue_SetUndefined(&result);
    Code_Execute(reinterpret_cast<CInstance*>(g_pGlobal), reinterpret_cast<CInstance*>(g_pGlobal), &code, &result, 0);
  }
  // Setting the count to -1 makes the loop condition 0 < -1 false on any later call, so the
  // scripts never run a second time.
  g_numGameEndScripts = -1;
  // The end request is written after the scripts, so it replaces any room request those scripts
  // made.
  New_Room = ROOM_ENDGAME;
}

void Command_RestartGame() {
  // Unlike RequestRoom, this does not check Ending, so a restart replaces whatever request is
  // pending.
  New_Room = ROOM_RESTARTGAME;
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Game, "Game restarted");
}

// The direct entries call the same commands as the built-ins, so compiled code gets the same
// checks and errors.
void QZKQL_room_goto_previous() { Command_PreviousRoom(); }
void QZKQL_room_goto_next() { Command_NextRoom(); }
void QZKQL_room_restart() { Command_CurrentRoom(); }
void QZKQL_game_end(int argc, RValue* args) { GameEnd(argc, args); }
void QZKQL_game_restart() { Command_RestartGame(); }
