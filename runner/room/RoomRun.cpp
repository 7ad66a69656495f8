// What rooms and their layers need of the run layer, with the answers of a world without instances
// or code until the run layer installs its own; see RoomRun.h.
#include "room/RoomRun.h"

namespace {

void NoRoom(CRoom*) {}
void NoEnd(CRoom*, bool) {}
void NoCopy(CRoom*, CRoom*) {}
void Nothing() {}
CInstance* NoInstance(int) { return nullptr; }
void NoInfo(const CInstance*, RoomInstanceInfo* out) { *out = {-1, -1, 0.0f, false, false, false}; }
bool NotDeactivated(const CInstance*) { return false; }
void NoPlace(CInstance*, int32_t, bool) {}
void NoDepth(CInstance*, float) {}
void NoDestroy(int) {}
CInstance* NoScriptInstance() { return nullptr; }
void NoFree(CInstance*) {}
bool NoCode() { return false; }
CCode* NoRoomCode(int32_t) { return nullptr; }
void NoFreeCode(CCode*) {}
int32_t NoEntry(int32_t) { return -1; }

}  // namespace

RoomRunHooks g_RoomRun = {
    .destroyInstances = NoRoom,
    .endInstances = NoEnd,
    .createInstances = NoCopy,
    .copyInstances = NoCopy,
    .roomCleared = Nothing,
    .rebuildCollisionIndex = Nothing,
    .find = NoInstance,
    .info = NoInfo,
    .deactivated = NotDeactivated,
    .place = NoPlace,
    .setDepth = NoDepth,
    .placeAll = NoRoom,
    .destroyWithEvents = NoDestroy,
    .newScriptInstance = NoScriptInstance,
    .freeScriptInstance = NoFree,
    .hasCode = NoCode,
    .newCode = NoRoomCode,
    .freeCode = NoFreeCode,
    .codeEntry = NoEntry,
};
