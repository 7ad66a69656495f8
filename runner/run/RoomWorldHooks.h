// Installs what the room drawing needs of instances, objects and events (room/RoomWorld.h).
// Called once by start-up. Main thread only.
#pragma once

void RoomWorld_Install();
