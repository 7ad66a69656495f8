// The graphics family of built-ins: one registration, in the order that fixes their indices. It
// stands in the sprite layer, the lowest that sees every handler of the family (the drawing
// layer's and the sprites').
#pragma once

// Registers the graphics family's 254 rows.
void InitGraphicFunctions();

// Registers the 44 skeleton names in their place in the family. Run points it at the skeleton
// layer's registration before InitGraphicFunctions; until then the names get a handler that leaves
// the caller's default result.
extern void (*g_pInitSkeletonFunctions)();
