// The room drawing's view of instances, with the answers of a world without instances until the
// run layer installs its own; see RoomWorld.h.
#include "room/RoomWorld.h"

namespace {

void NoDraw(CInstance*) {}
bool NotDeactivated(CInstance*) { return false; }
int Skip(CInstance*, int, int) { return eRoomEvent_Skip; }
int SkipElement(CInstance*) { return eRoomEvent_Skip; }
void NoEvent(CInstance*, int, int) {}
int NoWalk(int, int, CInstance**) { return eRoomWalk_None; }
void NoState(CInstance*, RoomInstanceState* out) { *out = {nullptr, 0.0f, 0u, -1}; }
bool NoTarget(int, float*, float*) { return false; }
void NoLayer(CInstance*, int) {}

}  // namespace

RoomWorldHooks g_RoomWorld = {NoDraw, NotDeactivated, SkipElement, Skip, NoEvent, NoWalk, NoState, NoTarget, NoLayer};
uint64_t g_RoomDrawGeneration = 0;
