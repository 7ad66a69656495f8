// The path asset built-ins (path_exists .. path_shift): questions about paths, and making,
// editing and deleting them through the path table's own operations (Path.h).
#pragma once

// Registers the path asset built-ins in their order.
void InitPathAssetFunctions();
