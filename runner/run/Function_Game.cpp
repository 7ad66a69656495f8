// InitGameFunctions: the game family's registration, in table order: motion and placement,
// collision and instances, room and game, then the geometry tests.
#include "run/Function_Game.h"

#include "run/Function_GameRoom.h"

void InitGameFunctions() {
  InitGameMotionFunctions();
  InitGameInstanceFunctions();
  InitGameRoomFunctions();
  InitGameGeometryFunctions();
}
