// The drawing layer's view of the running room, with the answers of a world without rooms until
// the run layer installs its own; see DrawWorld.h.
#include "draw/DrawWorld.h"

namespace {

bool NoRoomSize(int*, int*) { return false; }
bool NoRoomView(int, bool*, int*, int*) { return false; }

}  // namespace

DrawWorldHooks g_DrawWorld = {NoRoomSize, NoRoomView, NoRoomSize};
