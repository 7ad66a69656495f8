// Installs what the layer built-ins need of instances (room/LayerFunctionWorld.h). Called once,
// before the layer family registers. Main thread only.
#pragma once

void LayerFunctionWorld_Install();
