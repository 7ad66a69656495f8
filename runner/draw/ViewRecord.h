// The view record of a room in the data file (the ROOM chunk's view lists; see room/RoomRecords.h),
// read in place: little-endian 32-bit words. Cameras are made from it (CameraManager.h), so it
// lives with them below the rooms that read it.
#pragma once

#include <cstdint>

struct QZRoomView {
  int32_t enabled;
  int32_t viewX, viewY, viewW, viewH;
  int32_t portX, portY, portW, portH;
  int32_t hborder, vborder;
  int32_t hspeed, vspeed;
  int32_t follow;  // object, -1 none
};
static_assert(sizeof(QZRoomView) == 56, "QZRoomView is 14 words");
