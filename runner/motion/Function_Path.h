// The path built-ins (path_exists ... path_shift): queries, settings, table operations and point
// editing over the path table (Path.h). They belong to the asset family, which registers them at
// its paths' place. Main thread only.
#pragma once

// Registers the path built-ins in their fixed order.
void InitPathFunctions();
