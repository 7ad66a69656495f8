// The room asset built-ins (room_exists .. room_set_camera): questions about rooms and changes to
// the room assets (size, caption, colour, views, stored instances), seen the next time a room starts.
#pragma once

// Registers the rows in their order; `newer` adds the viewport and camera rows of newer-generation
// data files.
void InitRoomAssetFunctions(bool newer);
