// Installs what the drawing layer needs of the running room (draw/DrawWorld.h): its size, its
// views and the performance overlay's size. Called once by start-up. Main thread only.
#pragma once

void DrawWorld_Install();
