// The graphics family of built-ins: one registration, in the order that fixes their indices. It
// stands in the sprite layer, the lowest that sees every handler of the family (the drawing
// layer's and the sprites').
#pragma once

// Registers the graphics family's 254 rows.
void InitGraphicFunctions();
