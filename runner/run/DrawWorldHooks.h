// Installs what the drawing and rendering layers need of the running world (draw/DrawWorld.h,
// render/EffectsManager.h): the running room, its views and effect layers, instances, scripts,
// surfaces and the room drawing's camera services. Called once by start-up. Main thread only.
#pragma once

void DrawWorld_Install();
