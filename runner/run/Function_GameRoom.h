// The room and game built-ins and commands: requests for a room change, a restart of the room or
// the game, the end of the game, saved-game writes and reads, sleep, and four built-ins that only
// answer a fixed value. None of them changes the room at once: each records a request in New_Room
// that the main loop carries out after the step. The room-change commands also serve the room
// variable's setter. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

extern bool g_InEndGame;               // set while the game-end scripts run
extern bool g_DebuggerRestartingGame;  // set by the debugger link while it restarts the game

// Registers the family's room and game rows (part of InitGameFunctions).
void InitGameRoomFunctions();

// A room request: refused while the game is ending; a room that does not exist reports
// "Unexisting room number: <n>" and ends the game (-400).
void Command_GotoRoom(int room);
void Command_CurrentRoom();
// The neighbour of the current room in the room order; past either end of the order the error is
// reported and the game ends (-400).
void Command_PreviousRoom();
void Command_NextRoom();
// Runs the game-end scripts once, then asks for the end of the game.
void Command_EndGame();
void Command_RestartGame();

// Direct entries for compiled code.
void QZKQL_room_goto_previous();
void QZKQL_room_goto_next();
void QZKQL_room_restart();
void QZKQL_game_end(int argc, RValue* args);
void QZKQL_game_restart();
