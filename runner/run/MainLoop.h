// The main loop's state as start-up and the other units see it: the pending room change and the
// entry points that start the first room and end the game.
//
// What exists so far is the pending room change and the start and end of the running state;
// frames, steps and rooms arrive with the main-loop and rooms units. Main thread only.
#pragma once

// New_Room: -1 none, a room index, or one of these requests.
constexpr int ROOM_NONE = -1;
constexpr int ROOM_ENDGAME = -100;
constexpr int ROOM_RESTARTGAME = -200;
constexpr int ROOM_LOADGAME = -300;
constexpr int ROOM_ABORTGAME = -400;
extern int New_Room;

// Starts the game: the running state begins (unless a global script already ended the game).
void Run_Start();
// Ends the game that ran: the running state ends.
void Run_EndGame();
