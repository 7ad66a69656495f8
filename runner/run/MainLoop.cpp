// The main loop's state; see MainLoop.h.
#include "run/MainLoop.h"

#include "run/RunGlobals.h"

int New_Room = ROOM_NONE;

void Run_Start() {
  // A game ended during start-up (game_end in a global script) does not start.
  Run_Running = New_Room != ROOM_ENDGAME && New_Room != ROOM_ABORTGAME;
}

void Run_EndGame() { Run_Running = false; }
