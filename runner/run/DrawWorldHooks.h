// Installs what the drawing layer needs of the running world (draw/DrawWorld.h): the running room
// and its views, instances, scripts and the room drawing's camera services. Called once by
// start-up. Main thread only.
#pragma once

void DrawWorld_Install();
