// The path built-ins (path_exists ... path_shift): queries, settings, table operations and point
// editing over the path table (Path.h). They belong to the asset family, which registers them at
// its paths' place. Main thread only.
#pragma once

struct BuiltinRow;

// Registers the path built-ins in their fixed order.
void InitPathFunctions();
// draw_path, a path drawn as a line strip in the drawing colour: a row of the graphics family,
// registered in its place there (draw/Function_Drawing.h).
extern const BuiltinRow kDrawPathRow;
